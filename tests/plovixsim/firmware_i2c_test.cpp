// The firmware's I2C module, driven with the frames the host library sends.
#include <gtest/gtest.h>

#include "firmware_test_frames.h"
#include "plovixsim/adapter_firmware.h"

namespace plovixsim {
namespace {

using namespace test;

// Each TEST_F builds a fresh AdapterFirmware in work mode 2, so attached slaves and changed
// configuration never carry over to the next test. Mode 2 matters: in mode 1 the I2C module gives
// no answers.
class FirmwareI2c : public ::testing::Test {
 protected:
  AdapterFirmware firmware{2};
};

TEST_F(FirmwareI2c, ConfigurationDefaultsSetAndReset) {
  EXPECT_EQ(firmware.Control({0x81, 0x13}), Checked(0x81, {0x00, 0xA0}));
  EXPECT_EQ(firmware.Control({0x81, 0x12, 0x03, 0x50}), std::nullopt);
  EXPECT_EQ(firmware.Control({0x81, 0x13}), Checked(0x81, {0x03, 0x50}));
  EXPECT_EQ(firmware.Control({0x81, 0x14}), std::nullopt);
  EXPECT_EQ(firmware.Control({0x81, 0x13}), Checked(0x81, {0x00, 0xA0}));
}

// The register slave at 0xB4 is attached first, yet 0xA0 is expected, so the answer follows the
// lowest responding address and not the order of attachment. With nothing attached the byte is
// zero.
TEST_F(FirmwareI2c, AutoAddressReportsTheFirstSlaveOrZero) {
  EXPECT_EQ(firmware.Control({0x81, 0x16}), Checked(0x81, {0x00}));
  ASSERT_TRUE(firmware.AttachRegisterSlave(0xB4));
  ASSERT_TRUE(firmware.AttachEeprom(2, 0xA2));
  EXPECT_EQ(firmware.Control({0x81, 0x16}), Checked(0x81, {0xA0})) << "24C04 covers A0 and A2";
}

TEST_F(FirmwareI2c, EepromWriteAndReadFramesAsTheLibrarySendsThem) {
  ASSERT_TRUE(firmware.AttachEeprom(4, 0xA0));  // 24C16
  // memAddress 0x3F0: slave byte 0xA6, one address byte 0xF0.
  EXPECT_EQ(firmware.Bulk(I2cWrite(0xA6, {0xF0}, {1, 2, 3})), Bytes{0x81});
  EXPECT_EQ(firmware.Bulk(I2cRead(0xA6, {0xF0}, 3)), Checked(0x81, {1, 2, 3}));
  auto contents = firmware.I2cContents(0xA0);
  ASSERT_TRUE(contents);
  EXPECT_EQ((*contents)[0x3F0], 1);
  // Reading across the block boundary continues into the next block.
  ASSERT_TRUE(firmware.SetI2cContents(0xA0, 0x400, {0x44}));
  // Slave 0xA6 with address byte 0xFF means 0x3FF, which is still blank and reads 0xFF. The second
  // byte comes from 0x400, where 0x44 was just placed.
  EXPECT_EQ(firmware.Bulk(I2cRead(0xA6, {0xFF}, 2)), Checked(0x81, {0xFF, 0x44}));

  ASSERT_TRUE(firmware.AttachEeprom(10, 0xB0));  // 24C1024, two address bytes
  // The block bit in 0xB2 adds 0x10000 to the two address bytes 0xFF00, which gives 0x1FF00.
  EXPECT_EQ(firmware.Bulk(I2cWrite(0xB2, {0xFF, 0x00}, {0x5A})), Bytes{0x81});
  EXPECT_EQ((*firmware.I2cContents(0xB0))[0x1FF00], 0x5A);
}

TEST_F(FirmwareI2c, ReadWithoutCommandBytesUsesTheAddressCounter) {
  ASSERT_TRUE(firmware.AttachRegisterSlave(0x40));
  ASSERT_TRUE(firmware.SetI2cContents(0x40, 0x10, {7, 8, 9}));
  // A write of length zero still moves the address counter, here to 0x10, and the next read relies
  // on that. A successful write is answered by the bare module byte, without a check byte.
  EXPECT_EQ(firmware.Bulk(I2cWrite(0x40, {0x10}, {})), Bytes{0x81}) << "command bytes only";
  EXPECT_EQ(firmware.Bulk(I2cRead(0x40, {}, 2)), Checked(0x81, {7, 8}));
  EXPECT_EQ(firmware.Bulk(I2cRead(0x40, {0x11}, 0)), Checked(0x81, {}));
}

TEST_F(FirmwareI2c, UnacknowledgedAddressIsReportedAsFailure) {
  EXPECT_EQ(firmware.Bulk(I2cWrite(0xA0, {0x00}, {1})), Bytes{0x00});
  // A good reply would end in 0x7F, that is 256 - 0x81. The failed one keeps the full length of
  // four bytes, so only the last byte tells the two apart.
  EXPECT_EQ(firmware.Bulk(I2cRead(0xA0, {0x00}, 2)), (Bytes{0x81, 0x00, 0x00, 0x00}))
      << "zero data and a check byte that fails the reply check";
}

TEST_F(FirmwareI2c, FramesWithoutAnAnswer) {
  ASSERT_TRUE(firmware.AttachRegisterSlave(0x40));
  // The header announces two data bytes, but after the command byte 0x00 only 0x01 follows.
  const Bytes tooShortForItsLength = {0x81, 0x11, 0x40, 0x01, 0x00, 0x02, 0x00, 0x01};
  const Bytes readWithData = {0x81, 0x10, 0x40, 0x00, 0x00, 0x01, 0xAA};
  struct Case {
    const char* what;
    bool control;
    Bytes frame;
  };
  const Case cases[] = {
      {"write shorter than its length", false, tooShortForItsLength},
      {"read carrying data", false, readWithData},
      {"header cut short", false, {0x81, 0x10, 0x40}},
      {"one byte", false, {0x81}},
      {"empty", true, {}},
      {"transfer on the control channel", true, I2cRead(0x40, {}, 1)},
      {"configuration query on the data pipe", false, {0x81, 0x13}},
      {"configuration with a byte missing", true, {0x81, 0x12, 0x00}},
      {"unknown sub-command", true, {0x81, 0x30}},
      {"unknown module", true, {0x84, 0x13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.control ? firmware.Control(c.frame) : firmware.Bulk(c.frame), std::nullopt);
  }
  // Register 0 is the target of the short write, so carrying out even its one present byte would
  // leave 0x01 here.
  EXPECT_EQ(firmware.I2cContents(0x40).value()[0], 0x00) << "nothing was written";
}

}  // namespace
}  // namespace plovixsim
