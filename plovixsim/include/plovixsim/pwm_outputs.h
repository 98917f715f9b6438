// The four PWM outputs PWM1 to PWM4: one frequency for all, a duty per
// output in tenths of a percent, the first `channelCount` outputs in use.
#ifndef PLOVIXSIM_PWM_OUTPUTS_H
#define PLOVIXSIM_PWM_OUTPUTS_H

#include <array>
#include <cstdint>

namespace plovixsim {

// Frequencies by index, as the bench application lists them ("1K" ... "100K").
inline constexpr std::array<std::uint32_t, 11> kPwmFrequenciesHz = {
    1000, 2000, 4000, 6000, 8000, 10000, 20000, 40000, 60000, 80000, 100000};
inline constexpr int kPwmOutputs = 4;
inline constexpr std::uint16_t kPwmDutyMax = 1000;

class PwmOutputs {
 public:
  // False (nothing changed) for a frequency index, count or duty out of range.
  bool Configure(std::uint8_t frequencyIndex, std::uint8_t channelCount,
                 const std::array<std::uint16_t, kPwmOutputs>& duty);
  void Reset();

  std::uint8_t frequencyIndex = 0;                // index into kPwmFrequenciesHz
  std::uint8_t channelCount = 0;                  // outputs in use, 0 to 4
  std::array<std::uint16_t, kPwmOutputs> duty{};  // tenths of a percent, 0 to 1000
  bool running = false;                           // the outputs toggle
};

}  // namespace plovixsim

#endif  // PLOVIXSIM_PWM_OUTPUTS_H
