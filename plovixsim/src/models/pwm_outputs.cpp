/*
 * Holds the PWM settings, which Configure replaces as a whole or not at all.
 */
#include "plovixsim/pwm_outputs.h"

namespace plovixsim {

bool PwmOutputs::Configure(std::uint8_t frequency, std::uint8_t count,
                           const std::array<std::uint16_t, kPwmOutputs>& newDuty) {
  if (frequency >= kPwmFrequenciesHz.size() || count > kPwmOutputs) return false;
  // Every duty is checked, even those beyond count, before anything is stored.
  for (std::uint16_t d : newDuty) {
    if (d > kPwmDutyMax) return false;
  }
  frequencyIndex = frequency;
  channelCount = count;
  duty = newDuty;
  return true;
}

void PwmOutputs::Reset() {
  frequencyIndex = 0;
  channelCount = 0;
  duty = {};
  running = false;
}

}  // namespace plovixsim
