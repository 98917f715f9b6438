/*
 * Models pins where a set direction bit means input: inputs report the applied level, outputs the
 * driven one.
 */
#include "plovixsim/gpio_pins.h"

namespace plovixsim {

// Changes only outputs outside inputMask: direction 0xF0 with mask 0x01 leaves bits 0x0E writable.
void GpioPins::Write(std::uint8_t value, std::uint8_t inputMask) {
  const std::uint8_t drivable = static_cast<std::uint8_t>(~(direction | inputMask));
  driven = static_cast<std::uint8_t>((driven & ~drivable) | (value & drivable));
}

std::uint8_t GpioPins::Levels() const {
  return static_cast<std::uint8_t>((driven & ~direction) | (applied & direction));
}

int GpioPins::Millivolts(int pin) const {
  const std::uint8_t bit = PinBit(pin);
  if (direction & bit) return appliedMillivolts[static_cast<std::size_t>(pin)];
  return (driven & bit) ? kVddMillivolts : 0;
}

// Makes all pins inputs; applied levels are kept.
void GpioPins::Reset() {
  direction = 0xFF;
  driven = 0x00;
}

}  // namespace plovixsim
