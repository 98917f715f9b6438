/*
 * Carries out one bench command, already split into words, on a simulated adapter. The parse
 * helpers turn words into numbers, addresses, bytes and pins and give nullopt for text they cannot
 * use. RunFirmwareCommand picks the branch by command name and word count, then calls the
 * firmware. Misuse is reported with a usage text and the bad-arguments flag, while a command that
 * was well formed but could not be carried out leaves only an error text. Device contents pass
 * through WriteFile and ReadFile on their way to and from disk.
 */
#include "plovixsim/firmware_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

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
  static const char* names[] = {"J7-03", "J7-04", "J7-05", "J7-06",
                                "J7-07", "J7-08", "J7-09", "J7-10"};
  // The position in the table is the pin number, so "J7-05" gives 2. The table must hold at least
  // kGpioPinCount names, or this loop reads past its end.
  for (int pin = 0; pin < kGpioPinCount; ++pin) {
    if (text == names[pin]) return pin;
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

// Returns false so that a caller can set the message and leave in one statement. `error` must not
// be null, which RunFirmwareCommand ensures before its first use.
bool Fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

// Stops at the first attachment that fails and undoes nothing: if the flash is refused, the EEPROM
// stays attached and the pins are left as they were.
bool Demo(AdapterFirmware& firmware, std::string* error) {
  if (!firmware.AttachEeprom(2, 0xA0, error)) return false;
  if (!firmware.AttachSpiFlash("2M", false, error)) return false;
  // 0xA5 is 1010 0101; in the bit order of the `pins` command, J7-03, J7-05, J7-08 and J7-10 are
  // high.
  firmware.SetPinLevels(0xA5);
  const int millivolts[kGpioPinCount] = {1650, 825, 3300, 0, 2475, 1200, 600, 3000};
  for (int pin = 0; pin < kGpioPinCount; ++pin) firmware.SetPinVoltage(pin, millivolts[pin]);
  return true;
}

}  // namespace

// The text is fixed, so a command, part range or limit changed in RunFirmwareCommand must be
// changed here by hand.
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

// Returns true when the command was carried out. Text is appended to `output` but replaces what
// `error` held, and `badArguments` is reset on entry, then set only through `usage`.
bool RunFirmwareCommand(AdapterFirmware& firmware, const std::vector<std::string>& args,
                        std::string* output, std::string* error, bool* badArguments) {
  std::string ignored;
  // Null out-parameters are pointed at locals, so the branches below can write through them
  // without checks.
  if (!output) output = &ignored;
  std::string errorText;
  if (!error) error = &errorText;
  bool ignoredFlag = false;
  if (!badArguments) badArguments = &ignoredFlag;
  *badArguments = false;
  // Marks the call as misuse; a plain Fail leaves the flag false, which lets the caller tell a
  // mistyped command from one that failed.
  auto usage = [&](std::string text) {
    *badArguments = true;
    return Fail(error, std::move(text));
  };
  if (args.empty()) return usage("no command");
  const std::string& command = args[0];
  const std::size_t n = args.size();

  // The word count is part of each match, so a branch never indexes past `args`. With a wrong
  // count this command falls through to the last return.
  if (command == "eeprom" && n == 3) {
    const EepromPart* part = FindEepromPart(args[1]);
    auto address = ParseAddress(args[2]);
    if (!part || !address) return usage("usage: eeprom TYPE ADDR");
    // The type number is the part's index in kEepromParts: a pointer to the third entry gives 2.
    // FindEepromPart must therefore return a pointer into that table, not to a copy.
    const int type = static_cast<int>(part - kEepromParts.data());
    if (!firmware.AttachEeprom(type, *address, error)) return false;
    *output += std::string(part->name) + " attached\n";
    return true;
  }
  if (command == "regslave" && n == 2) {
    auto address = ParseAddress(args[1]);
    if (!address) return usage("usage: regslave ADDR");
    return firmware.AttachRegisterSlave(*address, error);
  }
  if (command == "detach" && n == 2) {
    auto address = ParseAddress(args[1]);
    if (!address) return usage("usage: detach ADDR");
    if (!firmware.DetachI2c(*address)) return Fail(error, "no I2C slave at " + args[1]);
    return true;
  }
  if (command == "flash" && (n == 2 || n == 3)) {
    // Looking up the part here makes an unknown name count as misuse instead of a failed
    // attachment.
    if ((n == 3 && args[2] != "busy" && args[2] != "fast") || !FindFlashPart(args[1])) {
      return usage("usage: flash PART|SIZE [busy|fast]");
    }
    // Leaving out the third word means the same as "fast".
    return firmware.AttachSpiFlash(args[1], n == 3 && args[2] == "busy", error);
  }
  if (command == "loopback" && n == 1) {
    firmware.AttachSpiLoopback();
    return true;
  }
  if (command == "pins" && n == 2) {
    auto levels = ParseNumber(args[1], 16);
    if (!levels || *levels > 0xFF) return usage("usage: pins LEVELS_HEX");
    firmware.SetPinLevels(static_cast<std::uint8_t>(*levels));
    return true;
  }
  if (command == "volt" && n == 3) {
    auto pin = ParsePin(args[1]);
    auto millivolts = ParseNumber(args[2], 10);
    // The order matters: both values are known to exist before they are dereferenced, and the
    // limit is checked before the cast to int.
    if (!pin || !millivolts || *millivolts > static_cast<unsigned long>(kVddMillivolts) ||
        !firmware.SetPinVoltage(*pin, static_cast<int>(*millivolts))) {
      return usage("usage: volt PIN MV (0 to 3300)");
    }
    return true;
  }
  if (command == "edge" && n == 2) {
    if (args[1] != "rising" && args[1] != "falling") return usage("usage: edge rising|falling");
    // Rising is passed as 0 and falling as 1. An edge the trigger is not armed for is still a
    // successful command; only the output text differs.
    const bool fired = firmware.InjectTriggerEdge(args[1] == "rising" ? 0 : 1);
    *output += fired ? "triggered\n" : "not armed for this edge\n";
    return true;
  }
  if (command == "slave" && n >= 2) {
    std::string text;
    // Words are joined before parsing, so "9F 00 01" and "9F0001" send the same three bytes.
    for (std::size_t i = 1; i < n; ++i) text += args[i];
    auto bytes = ParseHexBytes(text);
    if (!bytes || bytes->empty()) return usage("usage: slave HEXBYTES");
    if (!firmware.PushSpiSlaveBytes(*bytes)) return Fail(error, "SPI is not in slave mode");
    return true;
  }
  if (command == "dump" && n >= 2) {
    std::optional<Bytes> contents;
    std::string file;
    // Testing the address in the condition sends a bad one to the usage text and guarantees a
    // value for the dereference below.
    if (args[1] == "eeprom" && n == 4 && ParseAddress(args[2])) {
      contents = firmware.I2cContents(*ParseAddress(args[2]));
      file = args[3];
    } else if (args[1] == "flash" && n == 3) {
      contents = firmware.FlashContents();
      file = args[2];
    } else if (args[1] == "image" && n == 3) {
      contents = firmware.FirmwareImage();
      file = args[2];
    } else {
      return usage("usage: dump eeprom ADDR FILE | dump flash FILE | dump image FILE");
    }
    // Checked before WriteFile, so a dump without a source does not create or truncate the file.
    if (!contents) return Fail(error, "nothing attached to dump");
    return WriteFile(file, *contents, error);
  }
  if (command == "load" && n >= 2) {
    const bool eeprom = args[1] == "eeprom" && n == 4;
    const auto address = eeprom ? ParseAddress(args[2]) : std::nullopt;
    if (!(eeprom && address) && !(args[1] == "flash" && n == 3)) {
      return usage("usage: load eeprom ADDR FILE | load flash FILE");
    }
    // What is attached first, then the file against its size.
    const auto size = eeprom ? firmware.I2cContentsSize(*address) : firmware.FlashContentsSize();
    // The size serves as the limit for ReadFile, so an oversized file is refused before the device
    // is touched.
    if (!size) return Fail(error, eeprom ? "no I2C slave at " + args[2] : "no flash attached");
    const std::string target = eeprom ? "the I2C slave at " + args[2] : "the flash";
    const auto bytes = ReadFile(args[n - 1], *size, target, error);
    if (!bytes) return false;
    const bool loaded = eeprom ? firmware.SetI2cContents(*address, 0, *bytes)
                               : firmware.SetFlashContents(0, *bytes);
    // The device was found before the file was read and may be detached in between, so the result
    // of storing is checked as well.
    if (!loaded) return Fail(error, target + " went while " + args[n - 1] + " was read");
    return true;
  }
  if (command == "erase-fail" && n == 1) {
    firmware.InjectEraseFailure();
    return true;
  }
  if (command == "verbose" && n == 2) {
    if (args[1] != "on" && args[1] != "off") return usage("usage: verbose on|off");
    // This call takes no firmware object, so the setting is not tied to the instance the command
    // was given.
    SetVerbose(args[1] == "on");
    return true;
  }
  if (command == "show" && n == 1) {
    *output += firmware.Describe() + "\n";
    return true;
  }
  if (command == "demo" && n == 1) return Demo(firmware, error);
  // Also reached by a known command whose word count matched no branch.
  return usage("unknown command or wrong arguments: " + command);
}

}  // namespace plovixsim
