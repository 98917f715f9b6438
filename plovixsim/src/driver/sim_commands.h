// The commands a running plovixsim accepts (from its control socket and
// from --run at start), on the simulator it hosts:
//
//   plug SERIAL[:upgrade]                       publish an adapter
//   unplug SERIAL                               remove it
//   foreign                                     publish another USB device's node
//   fault SERIAL MODULE KIND [COUNT] [DELAY_MS] arm a fault (COUNT "persistent": until "none")
//   do SERIAL COMMAND ARGS...                   a firmware command of that adapter
#ifndef PLOVIXSIM_DRIVER_SIM_COMMANDS_H
#define PLOVIXSIM_DRIVER_SIM_COMMANDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plovixsim/simulator.h"

namespace plovixsim::driver {

// Exit statuses of the program and of its commands.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusFailed = 1;  // the command could not be carried out
inline constexpr int kStatusUsage = 2;   // malformed command or argument

bool IsSimCommand(const std::string& word);

// "SERIAL" or "SERIAL:upgrade"; nullopt (with *error) when malformed.
struct SerialSpec {
  std::string serial;
  bool upgrade;
};
std::optional<SerialSpec> ParseSerialSpec(const std::string& text, std::string* error);

// "0x81", "81" (hex) or a module name: i2c spi aux gpio adc pwm ce trig sys.
std::optional<std::uint8_t> ParseModule(const std::string& text);

// Runs one command (args[0] is the command word); returns its status and
// fills `output` with what it reports (an error message on failure).
int RunSimCommand(Simulator& simulator, const std::vector<std::string>& args, std::string* output);

// The help text of the commands, including the firmware commands.
std::string SimCommandHelp();

}  // namespace plovixsim::driver

#endif  // PLOVIXSIM_DRIVER_SIM_COMMANDS_H
