// Faults armed per module byte, and how each one changes an answer.
#ifndef PLOVIXSIM_DRIVER_FAULTS_H
#define PLOVIXSIM_DRIVER_FAULTS_H

#include <cstdint>
#include <map>
#include <optional>

#include "plovixsim/simulator.h"

namespace plovixsim::driver {

struct Fault {
  FaultKind kind;
  std::uint32_t delayMs;
};

// Not thread-safe; the adapter's lock guards it.
class FaultTable {
 public:
  // Arms `kind` for the next `count` frames of `module` (kPersistent: until
  // cleared); kNone or a count of 0 clears the module.
  void Arm(std::uint8_t module, FaultKind kind, int count, std::uint32_t delayMs);
  // The fault that applies to the frame now arriving for `module`, used up.
  std::optional<Fault> Take(std::uint8_t module);

 private:
  struct Armed {
    Fault fault;
    int remaining;  // kPersistent or the frames left
  };
  std::map<std::uint8_t, Armed> armed_;
};

// Changes `answer` as the fault says. kLate and kRemove leave it alone (the
// caller delays or removes).
void ApplyFault(FaultKind kind, std::uint8_t module, std::optional<Bytes>* answer);

}  // namespace plovixsim::driver

#endif  // PLOVIXSIM_DRIVER_FAULTS_H
