// The I2C bus and the register slave, driven as a master would.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "plovixsim/eeprom_24cxx.h"
#include "plovixsim/i2c_bus.h"
#include "plovixsim/register_slave.h"
#include "test_bytes.h"

namespace plovixsim {
namespace {

TEST(I2cBus, NobodyAcknowledgesAnEmptyAddress) {
  I2cBus bus;
  ASSERT_TRUE(bus.Attach(std::make_unique<RegisterSlave>(0x40)));
  // Bit 0 of the address byte is the R/W bit, so 0x40 and 0x41 reach the same slave, while 0x42 is
  // the next address and has nobody on it.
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
  // The EEPROM holds all eight even addresses from 0xA0 to 0xAE, so 0xA6 collides although it is
  // not the address the chip was attached at. The error text names the part in the way.
  EXPECT_FALSE(bus.Attach(std::make_unique<RegisterSlave>(0xA6), &error));
  EXPECT_NE(error.find("24C16"), std::string::npos) << error;
  EXPECT_TRUE(bus.Attach(std::make_unique<RegisterSlave>(0xB0)));
  // Detaching by the last of its addresses removes the whole chip, which the successful attach at
  // 0xA6 then proves.
  EXPECT_TRUE(bus.Detach(0xAE));
  EXPECT_TRUE(bus.Attach(std::make_unique<RegisterSlave>(0xA6)));
  EXPECT_FALSE(bus.Detach(0x10));
}

TEST(RegisterSlave, PointerThenAutoIncrementingWritesAndReads) {
  I2cBus bus;
  auto owned = std::make_unique<RegisterSlave>(0x40);
  // The bus takes ownership, so this pointer stays valid only while the slave is attached and the
  // bus lives.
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
  // No STOP comes in between, and the register pointer set to 0xFF survives the change of
  // direction. The reads return registers 0xFF, 0x00 and 0x01, the last never written and still
  // zero.
  ASSERT_TRUE(bus.Start(0x41));  // repeated START
  EXPECT_EQ(bus.ReadByte(), 0x02);
  EXPECT_EQ(bus.ReadByte(), 0x03);
  EXPECT_EQ(bus.ReadByte(), 0x00);
  bus.Stop();
}

// A block read gives what as many single reads give, wrapping at the end of
// the register file and rolling over at the end of the chip; an idle bus
// reads the pull-ups.
TEST(I2cBus, BlockReadsEqualSingleReads) {
  struct Case {
    const char* name;
    std::uint8_t address;
    std::uint8_t pointer[2];
    int pointerBytes;
    std::size_t count;
  };
  const Case cases[] = {
      {"register slave across its wrap", 0x40, {0xF0}, 1, 600},
      {"24C02 across the end of the chip", 0xA0, {0xF8}, 1, 300},
      {"24C32 across the end of the chip", 0xA8, {0x0F, 0xF0}, 2, 5000},
      {"nobody at the address", 0x70, {0x00}, 1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = [&](bool block) {
      I2cBus bus;
      auto slave = std::make_unique<RegisterSlave>(0x40);
      // Each device holds bytes of its own, so a read from the wrong one shows.
      const std::vector<std::uint8_t> registers = TestBytes(256, 0, 7);
      std::copy(registers.begin(), registers.end(), slave->Registers().begin());
      EXPECT_TRUE(bus.Attach(std::move(slave)));
      auto small = std::make_unique<Eeprom24cxx>(kEepromParts[1], 0xA0);
      auto large = std::make_unique<Eeprom24cxx>(kEepromParts[5], 0xA8);
      small->Memory() = TestBytes(small->Memory().size());
      large->Memory() = TestBytes(large->Memory().size(), 0x80);
      EXPECT_TRUE(bus.Attach(std::move(small)));
      EXPECT_TRUE(bus.Attach(std::move(large)));
      std::vector<std::uint8_t> out(c.count);
      if (bus.Start(c.address)) {
        for (int i = 0; i < c.pointerBytes; ++i) bus.WriteByte(c.pointer[i]);
      }
      bus.Start(static_cast<std::uint8_t>(c.address | 1));
      if (block) {
        bus.ReadBlock(out.data(), out.size());
      } else {
        for (auto& byte : out) byte = bus.ReadByte();
      }
      bus.Stop();
      return out;
    };
    EXPECT_EQ(read(true), read(false));
  }
}

}  // namespace
}  // namespace plovixsim
