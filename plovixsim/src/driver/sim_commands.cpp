#include "driver/sim_commands.h"

#include <quarnel.h>

#include <array>
#include <cstdlib>
#include <stdexcept>

#include "firmware/firmware_commands.h"

namespace plovixsim::driver {

namespace {

struct ModuleName {
  const char* name;
  std::uint8_t value;
};
constexpr std::array<ModuleName, 9> kModules{{
    {"i2c", MOD_I2C},
    {"spi", MOD_SPI},
    {"aux", MOD_AUX},
    {"gpio", MOD_GPIO},
    {"adc", MOD_ADC},
    {"pwm", MOD_PWM},
    {"ce", MOD_CE},
    {"trig", MOD_TRIG},
    {"sys", MOD_SYS},
}};

// Accepts the text only if strtoul consumes it to the end, so "12x" is refused. A leading minus is
// refused because strtoul would wrap it into a large positive value. On overflow strtoul returns
// the largest unsigned long, which the callers' range checks reject.
std::optional<unsigned long> ParseNumber(const std::string& text, int base) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, base);
  if (*end != '\0' || text[0] == '-') return std::nullopt;
  return value;
}

int Usage(std::string* output, const std::string& message) {
  *output = "plovixsim: " + message + "\n";
  return kStatusUsage;
}

int Failed(std::string* output, const std::string& message) {
  *output = "plovixsim: " + message + "\n";
  return kStatusFailed;
}

// Every argument is parsed before the adapter is looked up, so a malformed command reports a usage
// error even when the serial is not plugged.
int Fault(Simulator& simulator, const std::vector<std::string>& args, std::string* output) {
  if (args.size() < 4 || args.size() > 6) {
    return Usage(output, "usage: fault SERIAL MODULE KIND [COUNT] [DELAY_MS]");
  }
  const auto module = ParseModule(args[2]);
  if (!module) return Usage(output, "unknown module \"" + args[2] + "\"");
  const auto kind = ParseFaultKind(args[3]);
  if (!kind) {
    return Usage(output, "unknown fault \"" + args[3] +
                             "\" (none, no-answer, late, short, wrong-module, wrong-check, "
                             "bad-confirm, remove)");
  }
  // Without COUNT the fault is armed once. A number may be 0 to 999999; the word "persistent"
  // selects kPersistent instead.
  int count = 1;
  if (args.size() >= 5) {
    if (args[4] == "persistent") {
      count = kPersistent;
    } else if (const auto n = ParseNumber(args[4], 10); n && *n < 1000000) {
      count = static_cast<int>(*n);
    } else {
      return Usage(output, "bad count \"" + args[4] + "\"");
    }
  }
  // The delay defaults to none and may be at most 600000 ms, which is ten minutes.
  std::uint32_t delayMs = 0;
  if (args.size() == 6) {
    const auto n = ParseNumber(args[5], 10);
    if (!n || *n > 600000) return Usage(output, "bad delay \"" + args[5] + "\"");
    delayMs = static_cast<std::uint32_t>(*n);
  }
  // InjectFault also accepts an adapter that was unplugged recently, so this check is what limits
  // the command to plugged ones.
  if (!simulator.IsPlugged(args[1])) return Failed(output, "no adapter " + args[1] + " is plugged");
  simulator.InjectFault(args[1], *module, *kind, count, delayMs);
  *output = "fault " + std::string(FaultKindName(*kind)) + " armed on " + args[1] + "\n";
  return kStatusOk;
}

}  // namespace

bool IsSimCommand(const std::string& word) {
  return word == "plug" || word == "unplug" || word == "foreign" || word == "fault" || word == "do";
}

// Splits at the first colon: "ABCDEFGH01:upgrade" gives serial "ABCDEFGH01" with upgrade set,
// while "ABCDEFGH01:" is refused because the part after the colon is empty. `error` is written
// without a null check, so it must point to a string.
std::optional<SerialSpec> ParseSerialSpec(const std::string& text, std::string* error) {
  SerialSpec spec{text, false};
  if (const auto colon = text.find(':'); colon != std::string::npos) {
    spec.serial = text.substr(0, colon);
    if (text.substr(colon + 1) != "upgrade") {
      *error = "bad adapter \"" + text + "\": only SERIAL or SERIAL:upgrade";
      return std::nullopt;
    }
    spec.upgrade = true;
  }
  if (!Simulator::IsValidSerial(spec.serial)) {
    *error = "invalid serial \"" + spec.serial +
             "\": it must be exactly 10 characters of A-Z, a-z, 0-9, - and _";
    return std::nullopt;
  }
  return spec;
}

// Names win over hex: "ce" gives 0x8D from the table, and 0xCE has to be written "0xce". Base 16
// takes the 0x prefix as optional, so "81" and "0x81" are equal; "100" is 256 and is refused.
std::optional<std::uint8_t> ParseModule(const std::string& text) {
  for (const ModuleName& module : kModules) {
    if (text == module.name) return module.value;
  }
  const auto value = ParseNumber(text, 16);
  if (!value || *value > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

// A known word with the wrong number of arguments, such as "plug" alone, matches no branch and
// ends at the "bad command" message.
int RunSimCommand(Simulator& simulator, const std::vector<std::string>& args, std::string* output) {
  output->clear();
  if (args.empty()) return Usage(output, "no command");
  const std::string& command = args[0];
  try {
    if (command == "plug" && args.size() == 2) {
      std::string error;
      const auto spec = ParseSerialSpec(args[1], &error);
      if (!spec) return Usage(output, error);
      // This compares exactly. A serial that differs from a plugged one only in case gets past it,
      // and Plug then throws, which ends in the same status through the handler below.
      if (simulator.IsPlugged(spec->serial)) {
        return Failed(output, "adapter " + spec->serial + " is already plugged");
      }
      simulator.Plug(spec->serial, spec->upgrade);
      *output = "plugged " + spec->serial + (spec->upgrade ? " (upgrade mode)" : "") + "\n";
      return kStatusOk;
    }
    if (command == "unplug" && args.size() == 2) {
      if (!simulator.Unplug(args[1]))
        return Failed(output, "no adapter " + args[1] + " is plugged");
      *output = "unplugged " + args[1] + "\n";
      return kStatusOk;
    }
    if (command == "foreign" && args.size() == 1) {
      *output = "plugged foreign device " + simulator.PlugForeign() + "\n";
      return kStatusOk;
    }
    if (command == "fault") return Fault(simulator, args, output);
    if (command == "do") {
      if (args.size() < 3) return Usage(output, "usage: do SERIAL COMMAND ARGS...");
      // Firmware would also return that of a recently unplugged adapter, hence the explicit check.
      if (!simulator.IsPlugged(args[1])) {
        return Failed(output, "no adapter " + args[1] + " is plugged");
      }
      const std::vector<std::string> firmwareArgs(args.begin() + 2, args.end());
      std::string error;
      bool badArguments = false;
      if (!RunFirmwareCommand(simulator.Firmware(args[1]), firmwareArgs, output, &error,
                              &badArguments)) {
        const std::string why = error.empty() ? "command refused" : error;
        // badArguments decides between the usage status and the failed status for a refused
        // firmware command.
        return badArguments ? Usage(output, why) : Failed(output, why);
      }
      if (!output->empty() && output->back() != '\n') output->push_back('\n');
      return kStatusOk;
    }
  } catch (const std::exception& e) {
    *output = std::string(e.what()) + "\n";
    return kStatusFailed;
  }
  return Usage(output, "bad command \"" + command + "\" (see plovixsim --help)");
}

std::string SimCommandHelp() { return FirmwareCommandHelp(); }

}  // namespace plovixsim::driver
