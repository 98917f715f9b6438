#include "plovixsim/firmware_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "plovixsim/eeprom_parts.h"
#include "plovixsim/flash_parts.h"
#include "plovixsim/gpio_pins.h"
#include "plovixsim/model_log.h"

namespace plovixsim {
namespace {

// Accepts the text only when the number uses up all of it: "12x" in base 10 stops after two of
// three characters and gives nullopt. In base 16 a leading "0x" is consumed as part of the number.
std::optional<unsigned long> ParseNumber(const std::string& text, int base) {
  if (text.empty()) return std::nullopt;
  std::size_t used = 0;
  // std::stoul throws both when it finds no digits and when the value overflows; either becomes
  // nullopt, so callers need no handler of their own.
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

// Drops spaces and commas first, then one "0x" at the very front, and reads the rest in pairs:
// "0xA5, 3C" becomes "A53C" and gives A5 3C. Text without digits gives an empty vector, not
// nullopt, so a caller that needs data must test for that too.
std::optional<Bytes> ParseHexBytes(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c != ' ' && c != ',') digits += c;
  }
  if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0) digits.erase(0, 2);
  // An odd count would leave a last digit without its partner, so "A53" is refused rather than
  // padded.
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
  static constexpr const char* kPinNames[kGpioPinCount] = {"J7-03", "J7-04", "J7-05", "J7-06",
                                                           "J7-07", "J7-08", "J7-09", "J7-10"};
  for (int pin = 0; pin < kGpioPinCount; ++pin) {
    if (text == kPinNames[pin]) return pin;
  }
  auto value = ParseNumber(text, 10);
  if (!value || *value >= static_cast<unsigned long>(kGpioPinCount)) return std::nullopt;
  return static_cast<int>(*value);
}

// Creating or opening the file never waits: a FIFO without a reader is
// refused at once instead of holding the serving instance.
bool WriteFile(const std::string& path, const Bytes& bytes, std::string* error) {
  // With O_NONBLOCK, opening a FIFO for writing fails when nobody reads it. O_TRUNC empties an
  // existing file here, so its old contents are gone even if a later write fails.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL) : -1;
  // Non-blocking mode was wanted for the open only. Left on, a slow reader of a pipe would make
  // write fail with EAGAIN instead of waiting.
  bool ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the data, so the loop continues from `done`. Zero counts as
    // failure, since otherwise the loop could repeat without progress.
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // Some write errors are reported only by close, so its result counts as well. The descriptor is
  // closed on the failure path too.
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (!ok) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The whole of `path` when it is a regular file of at most `limit` bytes,
// which is checked before anything is read: a FIFO, a device or a file too
// large for `target` is refused at once.
std::optional<Bytes> ReadFile(const std::string& path, std::size_t limit, const std::string& target,
                              std::string* error) {
  auto refuse = [&](const std::string& why) -> std::optional<Bytes> {
    *error = "cannot load " + path + ": " + why;
    return std::nullopt;
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return refuse(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > limit) {
    return refuse(std::to_string(st.st_size) + " bytes, larger than the " + std::to_string(limit) +
                  " bytes of " + target);
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return refuse(std::strerror(errno));
  // For a 100-byte file the buffer has 101 bytes: filling it proves growth, and any accepted
  // result stays within the size already checked against `limit`.
  Bytes bytes(static_cast<std::size_t>(st.st_size) + 1);  // one more shows a file that grew
  std::size_t done = 0;
  // The path may name something else by the time it is opened, so the type is checked again on the
  // descriptor itself.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);  // the file that was looked at
  while (ok && done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n >= 0;
    // Zero is the end of the file and leaves `ok` true; a negative count has just cleared it.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok) return refuse("cannot read it");
  if (done == bytes.size()) return refuse("it grew while it was read");
  // Cuts off the spare byte, and more if the file became shorter after its size was taken.
  bytes.resize(done);
  return bytes;
}

// One run of a command: what it acts on, its words (args[0] is the command
// word) and where its report goes.
struct Call {
  AdapterFirmware& firmware;
  const std::vector<std::string>& args;
  std::string* output;
  std::string* error;
  bool* badArguments;
  std::string_view synopsis;  // the command word and its arguments, from its usage line

  // The arguments themselves are refused: "usage: " and the synopsis.
  bool Usage(std::string_view note = {}) const {
    *badArguments = true;
    return Fail("usage: " + std::string(synopsis) + std::string(note));
  }
  // The bench, the adapter or a file refused the command.
  bool Fail(std::string text) const {
    *error = std::move(text);
    return false;
  }
};

bool Eeprom(const Call& call) {
  const EepromPart* part = FindEepromPart(call.args[1]);
  const auto address = ParseAddress(call.args[2]);
  if (!part || !address) return call.Usage();
  const int type = static_cast<int>(part - kEepromParts.data());
  if (!call.firmware.AttachEeprom(type, *address, call.error)) return false;
  *call.output += std::string(part->name) + " attached\n";
  return true;
}

bool RegisterSlave(const Call& call) {
  const auto address = ParseAddress(call.args[1]);
  if (!address) return call.Usage();
  return call.firmware.AttachRegisterSlave(*address, call.error);
}

bool Detach(const Call& call) {
  const auto address = ParseAddress(call.args[1]);
  if (!address) return call.Usage();
  if (!call.firmware.DetachI2c(*address)) return call.Fail("no I2C slave at " + call.args[1]);
  return true;
}

bool Flash(const Call& call) {
  const bool timed = call.args.size() == 3;
  if ((timed && call.args[2] != "busy" && call.args[2] != "fast") || !FindFlashPart(call.args[1])) {
    return call.Usage();
  }
  return call.firmware.AttachSpiFlash(call.args[1], timed && call.args[2] == "busy", call.error);
}

bool Loopback(const Call& call) {
  call.firmware.AttachSpiLoopback();
  return true;
}

bool Pins(const Call& call) {
  const auto levels = ParseNumber(call.args[1], 16);
  if (!levels || *levels > 0xFF) return call.Usage();
  call.firmware.SetPinLevels(static_cast<std::uint8_t>(*levels));
  return true;
}

bool Volt(const Call& call) {
  const auto pin = ParsePin(call.args[1]);
  const auto millivolts = ParseNumber(call.args[2], 10);
  if (!pin || !millivolts || *millivolts > static_cast<unsigned long>(kVddMillivolts) ||
      !call.firmware.SetPinVoltage(*pin, static_cast<int>(*millivolts))) {
    return call.Usage(" (0 to 3300)");
  }
  return true;
}

bool Edge(const Call& call) {
  const std::string& edge = call.args[1];
  if (edge != "rising" && edge != "falling") return call.Usage();
  const bool fired = call.firmware.InjectTriggerEdge(edge == "rising" ? 0 : 1);
  *call.output += fired ? "triggered\n" : "not armed for this edge\n";
  return true;
}

bool Slave(const Call& call) {
  std::string text;
  for (std::size_t i = 1; i < call.args.size(); ++i) text += call.args[i];
  const auto bytes = ParseHexBytes(text);
  if (!bytes || bytes->empty()) return call.Usage();
  if (!call.firmware.PushSpiSlaveBytes(*bytes)) return call.Fail("SPI is not in slave mode");
  return true;
}

bool Dump(const Call& call) {
  const std::vector<std::string>& args = call.args;
  const std::size_t n = args.size();
  std::optional<Bytes> contents;
  if (args[1] == "eeprom" && n == 4 && ParseAddress(args[2])) {
    contents = call.firmware.I2cContents(*ParseAddress(args[2]));
  } else if (args[1] == "flash" && n == 3) {
    contents = call.firmware.FlashContents();
  } else if (args[1] == "image" && n == 3) {
    contents = call.firmware.FirmwareImage();
  } else {
    return call.Usage();
  }
  if (!contents) return call.Fail("nothing attached to dump");
  return WriteFile(args[n - 1], *contents, call.error);
}

bool Load(const Call& call) {
  const std::vector<std::string>& args = call.args;
  const std::size_t n = args.size();
  const bool eeprom = args[1] == "eeprom" && n == 4;
  const auto address = eeprom ? ParseAddress(args[2]) : std::nullopt;
  if (!(eeprom && address) && !(args[1] == "flash" && n == 3)) return call.Usage();
  AdapterFirmware& firmware = call.firmware;
  // What is attached first, then the file against its size.
  const auto size = eeprom ? firmware.I2cContentsSize(*address) : firmware.FlashContentsSize();
  if (!size) return call.Fail(eeprom ? "no I2C slave at " + args[2] : "no flash attached");
  const std::string target = eeprom ? "the I2C slave at " + args[2] : "the flash";
  const auto bytes = ReadFile(args[n - 1], *size, target, call.error);
  if (!bytes) return false;
  const bool loaded =
      eeprom ? firmware.SetI2cContents(*address, 0, *bytes) : firmware.SetFlashContents(0, *bytes);
  if (!loaded) return call.Fail(target + " went while " + args[n - 1] + " was read");
  return true;
}

bool EraseFail(const Call& call) {
  call.firmware.InjectEraseFailure();
  return true;
}

bool Verbose(const Call& call) {
  if (call.args[1] != "on" && call.args[1] != "off") return call.Usage();
  SetVerbose(call.args[1] == "on");
  return true;
}

bool Show(const Call& call) {
  *call.output += call.firmware.Describe() + "\n";
  return true;
}

bool Demo(const Call& call) {
  AdapterFirmware& firmware = call.firmware;
  if (!firmware.AttachEeprom(2, 0xA0, call.error)) return false;
  if (!firmware.AttachSpiFlash("2M", false, call.error)) return false;
  firmware.SetPinLevels(0xA5);
  const int millivolts[kGpioPinCount] = {1650, 825, 3300, 0, 2475, 1200, 600, 3000};
  for (int pin = 0; pin < kGpioPinCount; ++pin) firmware.SetPinVoltage(pin, millivolts[pin]);
  return true;
}

struct FirmwareCommand {
  const char* word;
  std::size_t fewest;  // argument words after the command word
  std::size_t most;
  bool (*run)(const Call& call);  // called with fewest to most arguments
  const char* usage;  // its help line: the word and its arguments, two or more blanks, what it does
};

constexpr std::size_t kAny = SIZE_MAX;

// The commands, in the order of the help text. A command runs when its word
// comes with fewest to most arguments; a refusal of the arguments quotes the
// usage line up to what the command does.
// clang-format off
constexpr FirmwareCommand kCommands[] = {
    // word        arguments     handler
    //   usage line
    {"eeprom",     2, 2,         Eeprom,
     "eeprom TYPE ADDR          attach a 24Cxx EEPROM (24C01..24C4096 or 0..12) at ADDR (hex)"},
    {"regslave",   1, 1,         RegisterSlave,
     "regslave ADDR             attach a 256-register I2C slave at ADDR (hex)"},
    {"detach",     1, 1,         Detach,
     "detach ADDR               remove the I2C slave at ADDR"},
    {"flash",      1, 2,         Flash,
     "flash PART|SIZE [busy|fast]  attach an SPI flash (W25Q16, 2M, 512K ...), datasheet "
     "busy times or none"},
    {"loopback",   0, 0,         Loopback,
     "loopback                  wire SPI MOSI back to MISO"},
    {"pins",       1, 1,         Pins,
     "pins LEVELS_HEX           levels applied to the pins, bit 7 = J7-03 ... bit 0 = J7-10"},
    {"volt",       2, 2,         Volt,
     "volt PIN MV               voltage on pin 0..7 or J7-03..J7-10, 0 to 3300 mV"},
    {"edge",       1, 1,         Edge,
     "edge rising|falling       an edge on the trigger input"},
    {"slave",      1, kAny,      Slave,
     "slave HEXBYTES            bytes from an outside SPI master (slave mode)"},
    {"dump",       1, kAny,      Dump,
     "dump eeprom ADDR FILE | dump flash FILE | dump image FILE   save contents to FILE"},
    {"load",       1, kAny,      Load,
     "load eeprom ADDR FILE | load flash FILE                      fill contents from FILE"},
    {"erase-fail", 0, 0,         EraseFail,
     "erase-fail                the next firmware sector erase fails"},
    {"verbose",    1, 1,         Verbose,
     "verbose on|off            log dropped frames and host misuse to stderr"},
    {"show",       0, 0,         Show,
     "show                      what is attached"},
    {"demo",       0, 0,         Demo,
     "demo                      24C04 at A0, 2 MiB flash, pin levels and ADC voltages"},
};
// clang-format on

// The usage line up to the blanks before what the command does.
constexpr std::string_view Synopsis(const FirmwareCommand& command) {
  const std::string_view usage = command.usage;
  return usage.substr(0, usage.find("  "));
}

constexpr bool UsageLinesStartWithTheirWord() {
  for (const FirmwareCommand& command : kCommands) {
    const std::string_view synopsis = Synopsis(command);
    const std::string_view word = command.word;
    if (!synopsis.starts_with(word) ||
        (synopsis.size() > word.size() && synopsis[word.size()] != ' ')) {
      return false;
    }
  }
  return true;
}
static_assert(UsageLinesStartWithTheirWord());

}  // namespace

std::string FirmwareCommandHelp() {
  std::string help;
  for (const FirmwareCommand& command : kCommands) help += "  " + std::string(command.usage) + "\n";
  return help;
}

bool RunFirmwareCommand(AdapterFirmware& firmware, const std::vector<std::string>& args,
                        std::string* output, std::string* error, bool* badArguments) {
  std::string ignored;
  if (!output) output = &ignored;
  std::string errorText;
  if (!error) error = &errorText;
  bool ignoredFlag = false;
  if (!badArguments) badArguments = &ignoredFlag;
  *badArguments = false;
  auto refuse = [&](std::string text) {
    *badArguments = true;
    *error = std::move(text);
    return false;
  };
  if (args.empty()) return refuse("no command");
  for (const FirmwareCommand& command : kCommands) {
    if (args[0] != command.word) continue;
    const std::size_t count = args.size() - 1;
    if (count < command.fewest || count > command.most) break;
    return command.run(Call{firmware, args, output, error, badArguments, Synopsis(command)});
  }
  return refuse("unknown command or wrong arguments: " + args[0]);
}

}  // namespace plovixsim
