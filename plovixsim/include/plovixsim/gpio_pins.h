// The eight general-purpose pins J7-03 to J7-10 (mask bit 7 = J7-03 down to
// bit 0 = J7-10), with what the outside world applies to them: a logic
// level and a voltage for each pin. An output pin shows its driven level,
// at 0 V or VDD; an input pin shows what is applied.
#ifndef PLOVIXSIM_GPIO_PINS_H
#define PLOVIXSIM_GPIO_PINS_H

#include <array>
#include <cstdint>

namespace plovixsim {

inline constexpr int kGpioPinCount = 8;
inline constexpr int kVddMillivolts = 3300;

class GpioPins {
 public:
  // Drives `value` on the output pins that `inputMask` does not reserve.
  void Write(std::uint8_t value, std::uint8_t inputMask);
  // Levels of all eight pins.
  std::uint8_t Levels() const;
  // Voltage of pin `pin`, 0 = J7-03 ... 7 = J7-10.
  int Millivolts(int pin) const;
  void Reset();

  std::uint8_t direction = 0xFF;                       // 1 = input; all inputs after reset
  std::uint8_t driven = 0x00;                          // levels the output drivers hold
  std::uint8_t applied = 0x00;                         // levels applied from outside to inputs
  std::array<int, kGpioPinCount> appliedMillivolts{};  // voltages applied to inputs
};

// Mask bit of pin index 0 (J7-03) ... 7 (J7-10).
constexpr std::uint8_t PinBit(int pin) { return static_cast<std::uint8_t>(0x80 >> pin); }

}  // namespace plovixsim

#endif  // PLOVIXSIM_GPIO_PINS_H
