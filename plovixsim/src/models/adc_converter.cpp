/*
 * Turns simulated input voltages into converter codes. A selector byte per channel names a
 * positive and a negative input; Convert looks both up in millivolts, from the pins or an internal
 * source, and scales their difference to a code. Sample repeats this over the enabled channels in
 * turn. The pins are passed in at each call, so a sample reflects their state at that moment.
 */
#include "plovixsim/adc_converter.h"

#include <algorithm>
#include <cmath>

namespace plovixsim {

// A straight line through 760 mV at 25 degrees with 2.5 mV per degree: 35 degrees gives 785 mV.
int AdcConverter::TemperatureMillivolts() const {
  return static_cast<int>(std::lround(760.0 + 2.5 * (temperatureCelsius - 25.0)));
}

int AdcConverter::PositiveMillivolts(int index, const GpioPins& pins) const {
  if (index < kGpioPinCount) return pins.Millivolts(index);
  if (index == 8) return TemperatureMillivolts();
  if (index == 9) return kVddMillivolts;
  return 0;
}

int AdcConverter::NegativeMillivolts(int index, const GpioPins& pins) const {
  if (index < kGpioPinCount) return pins.Millivolts(index);
  if (index == 8) return kVrefMillivolts;
  return 0;
}

// The high nibble selects the positive input and the low nibble the negative one: 0x19 measures
// pin 1 against 0 mV. A negative difference is clamped to code 0.
std::uint16_t AdcConverter::Convert(int channel, const GpioPins& pins) const {
  const std::uint8_t selector = inputs[static_cast<std::size_t>(channel)];
  const int difference =
      PositiveMillivolts(selector >> 4, pins) - NegativeMillivolts(selector & 0x0F, pins);
  const long code = std::lround(difference * static_cast<double>(kAdcFullScale) / kVddMillivolts);
  return static_cast<std::uint16_t>(std::clamp<long>(code, 0, kAdcFullScale));
}

std::vector<std::uint16_t> AdcConverter::Sample(std::uint16_t count, const GpioPins& pins) const {
  std::vector<int> enabled;
  for (int channel = 0; channel < kAdcChannels; ++channel) {
    if (channelMask & (1u << channel)) enabled.push_back(channel);
  }
  std::vector<std::uint16_t> samples;
  if (enabled.empty()) return samples;
  samples.reserve(count);
  // count is the total, not a number per channel: with channels 0 and 2 enabled, five samples come
  // from 0, 2, 0, 2, 0.
  for (std::uint16_t i = 0; i < count; ++i) {
    samples.push_back(Convert(enabled[i % enabled.size()], pins));
  }
  return samples;
}

// Disables all channels and points channel n at pin n against 0 mV. The temperature is kept.
void AdcConverter::Reset() {
  channelMask = 0;
  inputs = {0x09, 0x19, 0x29, 0x39};
}

}  // namespace plovixsim
