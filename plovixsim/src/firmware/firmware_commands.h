// The bench commands; declared in the public header so that tests reach them.
#ifndef PLOVIXSIM_FIRMWARE_COMMANDS_H
#define PLOVIXSIM_FIRMWARE_COMMANDS_H

#include "plovixsim/firmware_commands.h"

#endif  // PLOVIXSIM_FIRMWARE_COMMANDS_H
