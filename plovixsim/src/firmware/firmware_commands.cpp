#include "plovixsim/firmware_commands.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "plovixsim/eeprom_parts.h"
#include "plovixsim/gpio_pins.h"
#include "plovixsim/model_log.h"

namespace plovixsim {
namespace {

std::optional<unsigned long> ParseNumber(const std::string& text, int base) {
  if (text.empty()) return std::nullopt;
  std::size_t used = 0;
  try {
    const unsigned long value = std::stoul(text, &used, base);
    if (used != text.size()) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

// An 8-bit slave address, hexadecimal with or without "0x".
std::optional<std::uint8_t> ParseAddress(const std::string& text) {
  auto value = ParseNumber(text, 16);
  if (!value || *value > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

std::optional<Bytes> ParseHexBytes(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c != ' ' && c != ',') digits += c;
  }
  if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits.erase(0, 2);
  if (digits.size() % 2 != 0) return std::nullopt;
  Bytes bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    auto value = ParseNumber(digits.substr(i, 2), 16);
    if (!value) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*value));
  }
  return bytes;
}

// Pin 0..7 or its connector name "J7-03" ... "J7-10".
std::optional<int> ParsePin(const std::string& text) {
  static const char* names[] = {"J7-03", "J7-04", "J7-05", "J7-06",
                                "J7-07", "J7-08", "J7-09", "J7-10"};
  for (int pin = 0; pin < kGpioPinCount; ++pin) {
    if (text == names[pin]) return pin;
  }
  auto value = ParseNumber(text, 10);
  if (!value || *value >= static_cast<unsigned long>(kGpioPinCount)) return std::nullopt;
  return static_cast<int>(*value);
}

bool WriteFile(const std::string& path, const Bytes& bytes, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

std::optional<Bytes> ReadFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return std::nullopt;
  }
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

bool Demo(AdapterFirmware& firmware, std::string* error) {
  if (!firmware.AttachEeprom(2, 0xA0, error)) return false;
  if (!firmware.AttachSpiFlash("2M", false, error)) return false;
  firmware.SetPinLevels(0xA5);
  const int millivolts[kGpioPinCount] = {1650, 825, 3300, 0, 2475, 1200, 600, 3000};
  for (int pin = 0; pin < kGpioPinCount; ++pin) firmware.SetPinVoltage(pin, millivolts[pin]);
  return true;
}

}  // namespace

std::string FirmwareCommandHelp() {
  return "  eeprom TYPE ADDR          attach a 24Cxx EEPROM (24C01..24C4096 or 0..12) at ADDR "
         "(hex)\n"
         "  regslave ADDR             attach a 256-register I2C slave at ADDR (hex)\n"
         "  detach ADDR               remove the I2C slave at ADDR\n"
         "  flash PART|SIZE [busy|fast]  attach an SPI flash (W25Q16, 2M, 512K ...), datasheet "
         "busy times or none\n"
         "  loopback                  wire SPI MOSI back to MISO\n"
         "  pins LEVELS_HEX           levels applied to the pins, bit 7 = J7-03 ... bit 0 = J7-10\n"
         "  volt PIN MV               voltage on pin 0..7 or J7-03..J7-10, 0 to 3300 mV\n"
         "  edge rising|falling       an edge on the trigger input\n"
         "  slave HEXBYTES            bytes from an outside SPI master (slave mode)\n"
         "  dump eeprom ADDR FILE | dump flash FILE | dump image FILE   save contents to FILE\n"
         "  load eeprom ADDR FILE | load flash FILE                      fill contents from FILE\n"
         "  erase-fail                the next firmware sector erase fails\n"
         "  verbose on|off            log dropped frames and host misuse to stderr\n"
         "  show                      what is attached\n"
         "  demo                      24C04 at A0, 2 MiB flash, pin levels and ADC voltages\n";
}

bool RunFirmwareCommand(AdapterFirmware& firmware, const std::vector<std::string>& args,
                        std::string* output, std::string* error) {
  std::string ignored;
  if (!output) output = &ignored;
  std::string errorText;
  if (!error) error = &errorText;
  if (args.empty()) return Fail(error, "no command");
  const std::string& command = args[0];
  const std::size_t n = args.size();

  if (command == "eeprom" && n == 3) {
    const EepromPart* part = FindEepromPart(args[1]);
    auto address = ParseAddress(args[2]);
    if (!part || !address) return Fail(error, "usage: eeprom TYPE ADDR");
    const int type = static_cast<int>(part - kEepromParts.data());
    if (!firmware.AttachEeprom(type, *address, error)) return false;
    *output += std::string(part->name) + " attached\n";
    return true;
  }
  if (command == "regslave" && n == 2) {
    auto address = ParseAddress(args[1]);
    if (!address) return Fail(error, "usage: regslave ADDR");
    return firmware.AttachRegisterSlave(*address, error);
  }
  if (command == "detach" && n == 2) {
    auto address = ParseAddress(args[1]);
    if (!address || !firmware.DetachI2c(*address)) return Fail(error, "no I2C slave at " + args[1]);
    return true;
  }
  if (command == "flash" && (n == 2 || n == 3)) {
    if (n == 3 && args[2] != "busy" && args[2] != "fast") {
      return Fail(error, "usage: flash PART|SIZE [busy|fast]");
    }
    return firmware.AttachSpiFlash(args[1], n == 3 && args[2] == "busy", error);
  }
  if (command == "loopback" && n == 1) {
    firmware.AttachSpiLoopback();
    return true;
  }
  if (command == "pins" && n == 2) {
    auto levels = ParseNumber(args[1], 16);
    if (!levels || *levels > 0xFF) return Fail(error, "usage: pins LEVELS_HEX");
    firmware.SetPinLevels(static_cast<std::uint8_t>(*levels));
    return true;
  }
  if (command == "volt" && n == 3) {
    auto pin = ParsePin(args[1]);
    auto millivolts = ParseNumber(args[2], 10);
    if (!pin || !millivolts || *millivolts > static_cast<unsigned long>(kVddMillivolts) ||
        !firmware.SetPinVoltage(*pin, static_cast<int>(*millivolts))) {
      return Fail(error, "usage: volt PIN MV (0 to 3300)");
    }
    return true;
  }
  if (command == "edge" && n == 2) {
    if (args[1] != "rising" && args[1] != "falling")
      return Fail(error, "usage: edge rising|falling");
    const bool fired = firmware.InjectTriggerEdge(args[1] == "rising" ? 0 : 1);
    *output += fired ? "triggered\n" : "not armed for this edge\n";
    return true;
  }
  if (command == "slave" && n >= 2) {
    std::string text;
    for (std::size_t i = 1; i < n; ++i) text += args[i];
    auto bytes = ParseHexBytes(text);
    if (!bytes || bytes->empty()) return Fail(error, "usage: slave HEXBYTES");
    if (!firmware.PushSpiSlaveBytes(*bytes)) return Fail(error, "SPI is not in slave mode");
    return true;
  }
  if (command == "dump" && n >= 3) {
    std::optional<Bytes> contents;
    std::string file;
    if (args[1] == "eeprom" && n == 4) {
      auto address = ParseAddress(args[2]);
      if (address) contents = firmware.I2cContents(*address);
      file = args[3];
    } else if (args[1] == "flash" && n == 3) {
      contents = firmware.FlashContents();
      file = args[2];
    } else if (args[1] == "image" && n == 3) {
      contents = firmware.FirmwareImage();
      file = args[2];
    } else {
      return Fail(error, "usage: dump eeprom ADDR FILE | dump flash FILE | dump image FILE");
    }
    if (!contents) return Fail(error, "nothing attached to dump");
    return WriteFile(file, *contents, error);
  }
  if (command == "load" && n >= 3) {
    const bool eeprom = args[1] == "eeprom" && n == 4;
    if (!eeprom && !(args[1] == "flash" && n == 3)) {
      return Fail(error, "usage: load eeprom ADDR FILE | load flash FILE");
    }
    auto bytes = ReadFile(args[n - 1], error);
    if (!bytes) return false;
    if (eeprom) {
      auto address = ParseAddress(args[2]);
      if (!address || !firmware.SetI2cContents(*address, 0, *bytes)) {
        return Fail(error, "no slave at " + args[2] + " or file larger than it");
      }
      return true;
    }
    if (!firmware.SetFlashContents(0, *bytes))
      return Fail(error, "no flash attached or file larger than it");
    return true;
  }
  if (command == "erase-fail" && n == 1) {
    firmware.InjectEraseFailure();
    return true;
  }
  if (command == "verbose" && n == 2 && (args[1] == "on" || args[1] == "off")) {
    SetVerbose(args[1] == "on");
    return true;
  }
  if (command == "show" && n == 1) {
    *output += firmware.Describe() + "\n";
    return true;
  }
  if (command == "demo" && n == 1) return Demo(firmware, error);
  return Fail(error, "unknown command or wrong arguments: " + command);
}

}  // namespace plovixsim
