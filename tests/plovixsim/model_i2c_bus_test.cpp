// The I2C bus and the register slave, driven as a master would.
#include <gtest/gtest.h>

#include <memory>

#include "plovixsim/eeprom_24cxx.h"
#include "plovixsim/i2c_bus.h"
#include "plovixsim/register_slave.h"

namespace plovixsim {
namespace {

TEST(I2cBus, NobodyAcknowledgesAnEmptyAddress) {
  I2cBus bus;
  ASSERT_TRUE(bus.Attach(std::make_unique<RegisterSlave>(0x40)));
  EXPECT_FALSE(bus.Start(0x42));
  EXPECT_FALSE(bus.WriteByte(0x00));
  EXPECT_EQ(bus.ReadByte(), 0xFF) << "idle bus reads the pull-ups";
  bus.Stop();
  EXPECT_TRUE(bus.Start(0x41)) << "R/W bit does not change the address";
  bus.Stop();
}

TEST(I2cBus, RefusesSlavesThatShareAnAddress) {
  I2cBus bus;
  ASSERT_TRUE(bus.Attach(std::make_unique<Eeprom24cxx>(kEepromParts[4], 0xA0)));  // A0..AE
  std::string error;
  EXPECT_FALSE(bus.Attach(std::make_unique<RegisterSlave>(0xA6), &error));
  EXPECT_NE(error.find("24C16"), std::string::npos) << error;
  EXPECT_TRUE(bus.Attach(std::make_unique<RegisterSlave>(0xB0)));
  EXPECT_TRUE(bus.Detach(0xAE));
  EXPECT_TRUE(bus.Attach(std::make_unique<RegisterSlave>(0xA6)));
  EXPECT_FALSE(bus.Detach(0x10));
}

TEST(RegisterSlave, PointerThenAutoIncrementingWritesAndReads) {
  I2cBus bus;
  auto owned = std::make_unique<RegisterSlave>(0x40);
  RegisterSlave* slave = owned.get();
  ASSERT_TRUE(bus.Attach(std::move(owned)));

  ASSERT_TRUE(bus.Start(0x40));
  ASSERT_TRUE(bus.WriteByte(0xFE));  // pointer
  ASSERT_TRUE(bus.WriteByte(0x01));
  ASSERT_TRUE(bus.WriteByte(0x02));
  ASSERT_TRUE(bus.WriteByte(0x03));  // wraps to register 0
  bus.Stop();
  EXPECT_EQ(slave->Registers()[0xFE], 0x01);
  EXPECT_EQ(slave->Registers()[0xFF], 0x02);
  EXPECT_EQ(slave->Registers()[0x00], 0x03);

  ASSERT_TRUE(bus.Start(0x40));
  ASSERT_TRUE(bus.WriteByte(0xFF));
  ASSERT_TRUE(bus.Start(0x41));  // repeated START
  EXPECT_EQ(bus.ReadByte(), 0x02);
  EXPECT_EQ(bus.ReadByte(), 0x03);
  EXPECT_EQ(bus.ReadByte(), 0x00);
  bus.Stop();
}

}  // namespace
}  // namespace plovixsim
