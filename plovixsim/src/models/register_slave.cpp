/*
 * Models a slave with a register file and an address pointer. The first byte after a write start
 * sets the pointer; later writes and all reads use the register it points to and advance it.
 */
#include "plovixsim/register_slave.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace plovixsim {

RegisterSlave::RegisterSlave(std::uint8_t address) : address_(address & 0xFE) {}

// A read start leaves the pointer as it is, so a pointer write followed by a repeated start reads
// from the chosen register.
void RegisterSlave::Start(std::uint8_t address) { expectPointer_ = (address & 1) == 0; }

bool RegisterSlave::Write(std::uint8_t byte) {
  if (expectPointer_) {
    pointer_ = byte;
    expectPointer_ = false;
  } else {
    registers_[pointer_++] = byte;
  }
  return true;
}

std::uint8_t RegisterSlave::Read() { return registers_[pointer_++]; }

// The pointer wraps at the last register, as with single reads.
void RegisterSlave::ReadBlock(std::uint8_t* out, std::size_t count) {
  while (count > 0) {
    const std::size_t run = std::min<std::size_t>(count, registers_.size() - pointer_);
    std::memcpy(out, registers_.data() + pointer_, run);
    // The cast does the wrap: pointer 0xFE plus a run of 2 is 256, which becomes 0.
    pointer_ = static_cast<std::uint8_t>(pointer_ + run);
    out += run;
    count -= run;
  }
}

// Register contents are kept.
void RegisterSlave::Reset() {
  pointer_ = 0;
  expectPointer_ = false;
}

std::string RegisterSlave::Describe() const {
  char text[32];
  std::snprintf(text, sizeof text, "register slave at 0x%02X", address_);
  return text;
}

}  // namespace plovixsim
