// Bench commands that set up the simulated adapter's surroundings, for the
// simulator's command line and its interactive input.
#ifndef PLOVIXSIM_PLOVIXSIM_FIRMWARE_COMMANDS_H
#define PLOVIXSIM_PLOVIXSIM_FIRMWARE_COMMANDS_H

#include <string>
#include <vector>

#include "plovixsim/adapter_firmware.h"

namespace plovixsim {

// args[0] is the command word. Returns false with *error set when the
// command is unknown or refused; *output receives what it reports.
// `*badArguments` (when given) tells a refusal of the arguments themselves
// (unknown command, wrong count, word or number) from one that the bench,
// the adapter or a file caused.
bool RunFirmwareCommand(AdapterFirmware& firmware, const std::vector<std::string>& args,
                        std::string* output, std::string* error, bool* badArguments = nullptr);
// One line per command, for --help.
std::string FirmwareCommandHelp();

}  // namespace plovixsim

#endif  // PLOVIXSIM_PLOVIXSIM_FIRMWARE_COMMANDS_H
