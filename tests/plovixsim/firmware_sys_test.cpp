// The firmware's system module: version text, work mode and the loader's
// sector writes.
#include <gtest/gtest.h>

#include <cstring>

#include "firmware_test_frames.h"
#include "plovixsim/adapter_firmware.h"
#include "plovixsim/crc16_modbus.h"
#include "test_bytes.h"

namespace plovixsim {
namespace {

using namespace test;

// The frame is 517 bytes long, the same as a sector frame: three header bytes, 512 of data and two
// of CRC. The firmware insists on this length, as the test with one byte removed shows.
Bytes WorkModeFrame() {
  Bytes frame(517, 0x00);
  frame[0] = 0x8F;
  frame[1] = 0x23;
  frame[2] = 0x02;
  frame[3] = 0x01;
  return frame;
}

// The CRC goes out high byte first. It is passed in instead of computed here, so that tests can
// send a wrong or byte-swapped value with otherwise valid data.
Bytes SectorFrame(std::uint8_t sector, const Bytes& data, std::uint16_t crc) {
  Bytes frame = Concat({0x8F, 0x22, sector}, data);
  frame.push_back(static_cast<std::uint8_t>(crc >> 8));
  frame.push_back(static_cast<std::uint8_t>(crc));
  return frame;
}

TEST(Crc16Modbus, StandardCheckValues) {
  const char* digits = "123456789";
  // 0x4B37 is the published check value for CRC-16/MODBUS over these nine digits. For empty input
  // the result is the starting value 0xFFFF, and the null pointer is then not read.
  EXPECT_EQ(Crc16Modbus(reinterpret_cast<const std::uint8_t*>(digits), 9), 0x4B37);
  EXPECT_EQ(Crc16Modbus(nullptr, 0), 0xFFFF);
  const std::uint8_t one[] = {0x01};
  EXPECT_EQ(Crc16Modbus(one, 1), 0x807E);
}

TEST(FirmwareSys, VersionReplyCarriesTheTextPaddedWithZeros) {
  AdapterFirmware firmware(2);
  const auto reply = firmware.Control({0x8F, 0x15});
  ASSERT_TRUE(reply);
  // The reply has a fixed size: module byte, 48 bytes of text and a check byte. The size checks
  // are ASSERTs because the iterator arithmetic below would leave the reply if the text were
  // longer than 48.
  ASSERT_EQ(reply->size(), 50u);
  EXPECT_EQ((*reply)[0], 0x8F);
  EXPECT_EQ((*reply)[49], 0x71);
  const std::string text = firmware.VersionText();
  ASSERT_LE(text.size(), 48u);
  EXPECT_NE(text.find(';'), std::string::npos);
  EXPECT_EQ(std::string(reply->begin() + 1, reply->begin() + 1 + static_cast<long>(text.size())),
            text);
  EXPECT_TRUE(std::all_of(reply->begin() + 1 + static_cast<long>(text.size()), reply->end() - 1,
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(firmware.Bulk({0x8F, 0x15}), std::nullopt) << "control channel only";
}

// The answer is the mode number alone, with neither the module byte nor the check byte that framed
// replies carry.
TEST(FirmwareSys, WorkModeAnswerIsOneBareByte) {
  AdapterFirmware normal(2);
  AdapterFirmware loader(1);
  EXPECT_EQ(normal.Bulk(WorkModeFrame()), Bytes{0x02});
  EXPECT_EQ(loader.Bulk(WorkModeFrame()), Bytes{0x01});
  Bytes shortFrame = WorkModeFrame();
  shortFrame.pop_back();
  EXPECT_EQ(normal.Bulk(shortFrame), std::nullopt);
  EXPECT_EQ(normal.Control(WorkModeFrame()), std::nullopt);
}

TEST(FirmwareSys, LoaderSectorStatuses) {
  AdapterFirmware firmware(1);
  const Bytes data = TestBytes(512, 0x3C);  // byte 0 is not 0xFF: a sector written shows
  const std::uint16_t crc = Crc16Modbus(data.data(), data.size());
  struct Case {
    const char* what;
    Bytes frame;
    std::uint8_t status;
  };
  const Case cases[] = {
      {"sector 8 accepted", SectorFrame(8, data, crc), 0},
      {"CRC low byte wrong", SectorFrame(9, data, static_cast<std::uint16_t>(crc ^ 0x0001)), 2},
      {"CRC bytes swapped",
       SectorFrame(9, data, static_cast<std::uint16_t>((crc << 8) | (crc >> 8))), 2},
      {"last sector", SectorFrame(31, data, crc), 0},
      {"sector past the image", SectorFrame(32, data, crc), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(firmware.Bulk(c.frame), Bytes{c.status}) << c.what;
  const Bytes image = firmware.FirmwareImage();
  ASSERT_EQ(image.size(), 16384u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 8 * 512));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin() + 31 * 512));
  EXPECT_EQ(image[9 * 512], 0xFF) << "refused sector left erased";
}

TEST(FirmwareSys, InjectedEraseFailureHitsTheNextSectorOnly) {
  AdapterFirmware firmware(1);
  const Bytes data = TestBytes(512, 0x01);  // byte 0 is not 0xFF: a sector written shows
  const std::uint16_t crc = Crc16Modbus(data.data(), data.size());
  firmware.InjectEraseFailure();
  EXPECT_EQ(firmware.Bulk(SectorFrame(10, data, crc)), Bytes{4});
  EXPECT_EQ(firmware.FirmwareImage()[10 * 512], 0xFF);
  EXPECT_EQ(firmware.Bulk(SectorFrame(10, data, crc)), Bytes{0});
  EXPECT_EQ(firmware.FirmwareImage()[10 * 512], data[0]);
}

TEST(FirmwareSys, NormalModeRefusesSectorFrames) {
  AdapterFirmware firmware(2);
  const Bytes data = TestBytes(512);
  EXPECT_EQ(firmware.Bulk(SectorFrame(8, data, Crc16Modbus(data.data(), 512))), Bytes{1});
  EXPECT_EQ(firmware.FirmwareImage(), Bytes(16384, 0xFF));
}

// Attaching the EEPROM succeeds in mode 1, so the silence comes from the mode and not from a
// missing slave. The system module still answers, and after SetWorkMode the same firmware object
// serves I2C again at once.
TEST(FirmwareSys, LoaderAnswersNoOtherModule) {
  AdapterFirmware firmware(1);
  ASSERT_TRUE(firmware.AttachEeprom(2, 0xA0));
  EXPECT_EQ(firmware.Control({0x81, 0x13}), std::nullopt);
  EXPECT_EQ(firmware.Bulk(I2cRead(0xA0, {0x00}, 1)), std::nullopt);
  EXPECT_EQ(firmware.Bulk({0x85, 0x10}), std::nullopt);
  EXPECT_TRUE(firmware.Control({0x8F, 0x15}));
  firmware.SetWorkMode(2);
  EXPECT_EQ(firmware.Control({0x81, 0x13}), Checked(0x81, {0x00, 0xA0}));
}

TEST(FirmwareSys, AuxiliaryResetIsAccepted) {
  AdapterFirmware firmware(2);
  EXPECT_EQ(firmware.Control({0x83, 0x14}), std::nullopt);
  // Module 0x83 has no configuration to report, so 0x13 gets no answer here, unlike in the I2C and
  // SPI modules.
  EXPECT_EQ(firmware.Control({0x83, 0x13}), std::nullopt);
}

}  // namespace
}  // namespace plovixsim
