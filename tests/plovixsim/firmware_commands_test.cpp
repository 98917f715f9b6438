// The bench commands of the firmware stand-in.
#include "plovixsim/firmware_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "firmware_test_frames.h"
#include "plovixsim/crc16_modbus.h"

namespace plovixsim {
namespace {

using namespace test;

bool Command(AdapterFirmware& firmware, std::vector<std::string> args,
             std::string* output = nullptr, std::string* error = nullptr) {
  return RunFirmwareCommand(firmware, args, output, error);
}

TEST(FirmwareCommands, DemoSetsUpTheBench) {
  AdapterFirmware firmware(2);
  ASSERT_TRUE(Command(firmware, {"demo"}));
  EXPECT_EQ(firmware.Control({0x81, 0x16}), Checked(0x81, {0xA0}));
  EXPECT_EQ(firmware.I2cContents(0xA2).value().size(), 512u) << "a 24C04";
  EXPECT_EQ(firmware.Bulk(SpiRead({0x9F}, 3)), Checked(0x82, {0xEF, 0x40, 0x15})) << "2 MiB flash";
  firmware.Control({0x86, 0x12, 0x01, 0x09, 0x09, 0x09, 0x09});
  const Bytes sample = firmware.Bulk({0x86, 0x10, 0x00, 0x01}).value();
  EXPECT_NE(sample[1] | (sample[2] << 8), 0) << "J7-03 carries a voltage";
}

TEST(FirmwareCommands, AttachSetAndInject) {
  AdapterFirmware firmware(2);
  std::string output, error;
  EXPECT_TRUE(Command(firmware, {"eeprom", "24C32", "0xA4"}, &output, &error)) << error;
  EXPECT_TRUE(Command(firmware, {"regslave", "40"}));
  EXPECT_TRUE(Command(firmware, {"flash", "512K", "busy"}));
  EXPECT_TRUE(Command(firmware, {"pins", "3C"}));
  EXPECT_TRUE(Command(firmware, {"volt", "J7-10", "1200"}));
  EXPECT_TRUE(Command(firmware, {"show"}, &output));
  EXPECT_NE(output.find("24C32 at 0xA4"), std::string::npos) << output;
  EXPECT_NE(output.find("W25X40"), std::string::npos) << output;
  EXPECT_EQ(firmware.Bulk({0x85, 0x10}), Checked(0x85, {0x3C}));

  firmware.Control({0x8E, 0x20});
  output.clear();
  EXPECT_TRUE(Command(firmware, {"edge", "rising"}, &output));
  EXPECT_EQ(output, "triggered\n");
  EXPECT_FALSE(Command(firmware, {"slave", "0102"}, nullptr, &error)) << "not in slave mode";
  firmware.Control({0x82, 0x12, 0x80});
  EXPECT_TRUE(Command(firmware, {"slave", "01", "02"}));
  EXPECT_EQ(firmware.Bulk(SpiRead({}, 2)), Checked(0x82, {1, 2}));
  EXPECT_TRUE(Command(firmware, {"detach", "40"}));
  EXPECT_FALSE(firmware.I2cContents(0x40));
}

TEST(FirmwareCommands, RefusedArguments) {
  AdapterFirmware firmware(2);
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"nonsense"},
      {"eeprom", "24C03", "A0"},
      {"eeprom", "13", "A0"},
      {"eeprom", "24C02", "1A0"},
      {"flash", "3M"},
      {"flash", "2M", "slow"},
      {"volt", "8", "100"},
      {"volt", "0", "4000"},
      {"pins", "1FF"},
      {"edge", "both"},
      {"slave", "123"},
      {"dump", "eeprom", "A0", "x.bin"},
      {"load", "flash", "does-not-exist.bin"},
      {"detach", "A0"},
  };
  for (const auto& args : cases) {
    std::string error;
    EXPECT_FALSE(Command(firmware, args, nullptr, &error)) << (args.empty() ? "" : args[0]);
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(FirmwareCommandHelp().empty());
}

TEST(FirmwareCommands, DumpAndLoadRoundTrip) {
  AdapterFirmware firmware(2);
  ASSERT_TRUE(Command(firmware, {"eeprom", "24C02", "A0"}));
  ASSERT_TRUE(Command(firmware, {"flash", "64K"}));
  {
    std::ofstream out("contents.bin", std::ios::binary);
    out << "QUARNEL";
  }
  ASSERT_TRUE(Command(firmware, {"load", "eeprom", "A0", "contents.bin"}));
  ASSERT_TRUE(Command(firmware, {"load", "flash", "contents.bin"}));
  EXPECT_EQ(firmware.Bulk(I2cRead(0xA0, {0x00}, 3)), Checked(0x81, {'Q', 'U', 'A'}));
  EXPECT_EQ(firmware.Bulk(SpiRead({0x03, 0, 0, 0}, 2)), Checked(0x82, {'Q', 'U'}));
  ASSERT_TRUE(Command(firmware, {"dump", "eeprom", "A0", "eeprom.bin"}));
  ASSERT_TRUE(Command(firmware, {"dump", "image", "image.bin"}));
  std::ifstream in("eeprom.bin", std::ios::binary);
  const Bytes dumped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(dumped.size(), 256u);
  EXPECT_EQ(dumped[6], 'L');
  EXPECT_EQ(dumped[7], 0xFF);
  std::ifstream image("image.bin", std::ios::binary | std::ios::ate);
  EXPECT_EQ(image.tellg(), 16384);
}

TEST(FirmwareCommands, EraseFailCommand) {
  AdapterFirmware firmware(1);
  ASSERT_TRUE(Command(firmware, {"erase-fail"}));
  Bytes frame(517, 0xFF);
  frame[0] = 0x8F;
  frame[1] = 0x22;
  frame[2] = 0x08;
  const std::uint16_t crc = Crc16Modbus(frame.data() + 3, 512);
  frame[515] = static_cast<std::uint8_t>(crc >> 8);
  frame[516] = static_cast<std::uint8_t>(crc);
  EXPECT_EQ(firmware.Bulk(frame), Bytes{4});
}

}  // namespace
}  // namespace plovixsim
