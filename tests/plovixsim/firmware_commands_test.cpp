// The bench commands of the firmware stand-in.
#include "plovixsim/firmware_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "firmware_test_frames.h"
#include "plovixsim/crc16_modbus.h"
#include "test_files.h"

namespace plovixsim {
namespace {

using namespace test;

// Lets a test pass a braced list and leave out the texts it does not need. It drops the
// distinction between bad arguments and a refusal by the bench, for which RefusedArguments calls
// RunFirmwareCommand itself.
bool Command(AdapterFirmware& firmware, std::vector<std::string> args,
             std::string* output = nullptr, std::string* error = nullptr) {
  return RunFirmwareCommand(firmware, args, output, error);
}

TEST(FirmwareCommands, DemoSetsUpTheBench) {
  AdapterFirmware firmware(2);
  ASSERT_TRUE(Command(firmware, {"demo"}));
  EXPECT_EQ(firmware.Control({0x81, 0x16}), Checked(0x81, {0xA0}));
  // A 24C04 takes two addresses of 256 bytes each, so asking at 0xA2 finds the slave attached at
  // 0xA0 with all its 512 bytes.
  EXPECT_EQ(firmware.I2cContents(0xA2).value().size(), 512u) << "a 24C04";
  // The last id byte is the size as a power of two: 0x15 is 21, and 2 to the 21st is 2 MiB.
  EXPECT_EQ(firmware.Bulk(SpiRead({0x9F}, 3)), Checked(0x82, {0xEF, 0x40, 0x15})) << "2 MiB flash";
  firmware.Control({0x86, 0x12, 0x01, 0x09, 0x09, 0x09, 0x09});
  const Bytes sample = firmware.Bulk({0x86, 0x10, 0x00, 0x01}).value();
  // The sample follows the module byte, low byte first: 0x34, 0x12 would be 0x1234.
  EXPECT_NE(sample[1] | (sample[2] << 8), 0) << "J7-03 carries a voltage";
}

TEST(FirmwareCommands, AttachSetAndInject) {
  AdapterFirmware firmware(2);
  std::string output, error;
  // Addresses are hexadecimal with or without 0x: "0xA4" here, and "40" below means 0x40.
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
  // Cleared so that the exact comparison below sees the text of this command alone.
  output.clear();
  EXPECT_TRUE(Command(firmware, {"edge", "rising"}, &output));
  EXPECT_EQ(output, "triggered\n");
  // The same command is refused before the control request that follows and accepted after it, so
  // the order of these steps matters.
  EXPECT_FALSE(Command(firmware, {"slave", "0102"}, nullptr, &error)) << "not in slave mode";
  firmware.Control({0x82, 0x12, 0x80});
  EXPECT_TRUE(Command(firmware, {"slave", "01", "02"}));
  EXPECT_EQ(firmware.Bulk(SpiRead({}, 2)), Checked(0x82, {1, 2}));
  EXPECT_TRUE(Command(firmware, {"detach", "40"}));
  EXPECT_FALSE(firmware.I2cContents(0x40));
}

// The I2C and SPI parts are separated the same way whatever is attached.
TEST(FirmwareCommands, ShowSeparatesI2cAndSpiAlike) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> setUp;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"both",
       {{"eeprom", "24C04", "A0"}, {"flash", "2M"}},
       "I2C: 24C04 at 0xA0; SPI: W25Q16 (2048 KiB)\n"},
      {"I2C only",
       {{"eeprom", "24C02", "A0"}, {"regslave", "40"}},
       "I2C: 24C02 at 0xA0; register slave at 0x40; SPI: loopback\n"},
      {"SPI only", {{"flash", "64K"}}, "I2C: none; SPI: W25X05 (64 KiB)\n"},
      {"none", {}, "I2C: none; SPI: loopback\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdapterFirmware firmware(2);
    for (const auto& command : c.setUp) ASSERT_TRUE(Command(firmware, command));
    std::string output;
    ASSERT_TRUE(Command(firmware, {"show"}, &output));
    EXPECT_EQ(output, c.shown);
  }
}

TEST(FirmwareCommands, RefusedArguments) {
  // Nothing is attached to this firmware, and no case changes that. The cases marked false are
  // well formed and fail for just this reason: no slave to dump or detach, no flash to load, no
  // slave mode.
  AdapterFirmware firmware(2);
  struct Case {
    std::vector<std::string> args;
    bool badArguments;  // else the bench refused it
  };
  // Several cases miss by little: "1A0" and "1FF" need nine bits, and "123" has an odd number of
  // digits for whole bytes.
  const std::vector<Case> cases = {
      {{}, true},
      {{"nonsense"}, true},
      {{"eeprom", "24C03", "A0"}, true},
      {{"eeprom", "13", "A0"}, true},
      {{"eeprom", "24C02", "1A0"}, true},
      {{"flash", "3M"}, true},
      {{"flash", "2M", "slow"}, true},
      {{"volt", "8", "100"}, true},
      {{"volt", "0", "4000"}, true},
      {{"pins", "1FF"}, true},
      {{"edge", "both"}, true},
      {{"slave", "123"}, true},
      {{"verbose", "loud"}, true},
      {{"load", "flash"}, true},
      {{"load", "eeprom", "XY", "file.bin"}, true},
      {{"dump", "eeprom", "A0", "x.bin"}, false},
      {{"load", "flash", "does-not-exist.bin"}, false},
      {{"detach", "A0"}, false},
      {{"slave", "01"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)"
                                : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    std::string error;
    // Starts as the opposite of what is expected, so a call that leaves the flag unset fails the
    // case.
    bool badArguments = !c.badArguments;
    EXPECT_FALSE(RunFirmwareCommand(firmware, c.args, nullptr, &error, &badArguments));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(badArguments, c.badArguments) << error;
  }
  std::string error;
  EXPECT_FALSE(Command(firmware, {"verbose", "loud"}, nullptr, &error));
  EXPECT_EQ(error, "usage: verbose on|off");
  EXPECT_FALSE(FirmwareCommandHelp().empty());
}

// A file that load cannot use is refused before anything is read from it,
// and what it would fill is left as it was; so is what is attached, which
// is looked at first. Dump does not wait for a FIFO's reader either.
TEST(FirmwareCommands, LoadAndDumpRefuseFilesTheyCannotUseAtOnce) {
  AdapterFirmware firmware(2);
  ASSERT_TRUE(Command(firmware, {"eeprom", "24C02", "A0"}));
  ASSERT_TRUE(Command(firmware, {"flash", "64K"}));
  ASSERT_EQ(::mkfifo("fifo", 0600), 0);
  ASSERT_EQ(::mkdir("folder", 0700), 0);
  WriteText("eeprom+1.bin", std::string(257, 'E'));
  WriteText("flash+1.bin", std::string(65537, 'F'));
  const Bytes eepromBefore = firmware.I2cContents(0xA0).value();
  const Bytes flashBefore = firmware.FlashContents().value();
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"load", "flash", "fifo"}, "cannot load fifo: not a regular file"},
      {{"load", "flash", "/dev/null"}, "cannot load /dev/null: not a regular file"},
      {{"load", "flash", "folder"}, "cannot load folder: not a regular file"},
      {{"load", "flash", "flash+1.bin"},
       "cannot load flash+1.bin: 65537 bytes, larger than the 65536 bytes of the flash"},
      {{"load", "eeprom", "A0", "eeprom+1.bin"},
       "cannot load eeprom+1.bin: 257 bytes, larger than the 256 bytes of the I2C slave at A0"},
      {{"load", "eeprom", "A4", "fifo"}, "no I2C slave at A4"},
      {{"dump", "flash", "fifo"}, "cannot write fifo: No such device or address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    std::string error;
    EXPECT_FALSE(Command(firmware, c.args, nullptr, &error));
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(firmware.I2cContents(0xA0).value(), eepromBefore);
  EXPECT_EQ(firmware.FlashContents().value(), flashBefore);

  AdapterFirmware bare(2);
  std::string error;
  EXPECT_FALSE(Command(bare, {"load", "flash", "fifo"}, nullptr, &error));
  EXPECT_EQ(error, "no flash attached");
}

TEST(FirmwareCommands, DumpAndLoadRoundTrip) {
  AdapterFirmware firmware(2);
  ASSERT_TRUE(Command(firmware, {"eeprom", "24C02", "A0"}));
  ASSERT_TRUE(Command(firmware, {"flash", "64K"}));
  WriteText("contents.bin", "QUARNEL");
  ASSERT_TRUE(Command(firmware, {"load", "eeprom", "A0", "contents.bin"}));
  ASSERT_TRUE(Command(firmware, {"load", "flash", "contents.bin"}));
  EXPECT_EQ(firmware.Bulk(I2cRead(0xA0, {0x00}, 3)), Checked(0x81, {'Q', 'U', 'A'}));
  EXPECT_EQ(firmware.Bulk(SpiRead({0x03, 0, 0, 0}, 2)), Checked(0x82, {'Q', 'U'}));
  ASSERT_TRUE(Command(firmware, {"dump", "eeprom", "A0", "eeprom.bin"}));
  ASSERT_TRUE(Command(firmware, {"dump", "image", "image.bin"}));
  const Bytes dumped = FileBytes("eeprom.bin");
  ASSERT_EQ(dumped.size(), 256u);
  EXPECT_EQ(dumped[6], 'L');
  EXPECT_EQ(dumped[7], 0xFF);
  std::ifstream image("image.bin", std::ios::binary | std::ios::ate);
  EXPECT_EQ(image.tellg(), 16384);
}

TEST(FirmwareCommands, EraseFailCommand) {
  AdapterFirmware firmware(1);
  ASSERT_TRUE(Command(firmware, {"erase-fail"}));
  // 517 bytes are 3 of header, 512 of data and 2 of CRC.
  Bytes frame(517, 0xFF);
  frame[0] = 0x8F;
  frame[1] = 0x22;
  frame[2] = 0x08;
  // The CRC covers the data alone, bytes 3 to 514, and goes in high byte first: 0x1234 is stored
  // as 0x12, 0x34. It has to be right, so that the answer below comes from the erase failure and
  // not from a bad checksum.
  const std::uint16_t crc = Crc16Modbus(frame.data() + 3, 512);
  frame[515] = static_cast<std::uint8_t>(crc >> 8);
  frame[516] = static_cast<std::uint8_t>(crc);
  EXPECT_EQ(firmware.Bulk(frame), Bytes{4});
}

}  // namespace
}  // namespace plovixsim
