// The four-channel 12-bit ADC. Each channel measures its positive input
// against its negative input; inputs by index, as the bench application
// lists them:
//
//   index   positive input      negative input
//   0 - 7   pin J7-03 - J7-10   pin J7-03 - J7-10
//   8       internal temperature  VREF (1.2 V internal reference)
//   9       VDD                 GND
//   10-15   not connected (reads 0 V)
//
// Full scale is VDD (3.3 V = 4095); a negative difference reads 0.
#ifndef PLOVIXSIM_ADC_CONVERTER_H
#define PLOVIXSIM_ADC_CONVERTER_H

#include <array>
#include <cstdint>
#include <vector>

#include "plovixsim/gpio_pins.h"

namespace plovixsim {

inline constexpr int kAdcChannels = 4;
inline constexpr int kAdcFullScale = 4095;
inline constexpr int kVrefMillivolts = 1200;

class AdcConverter {
 public:
  // Temperature sensor output: 760 mV at 25 °C, 2.5 mV per °C.
  int TemperatureMillivolts() const;
  int PositiveMillivolts(int index, const GpioPins& pins) const;
  int NegativeMillivolts(int index, const GpioPins& pins) const;
  std::uint16_t Convert(int channel, const GpioPins& pins) const;
  // `count` samples, cycling through the enabled channels from the lowest.
  std::vector<std::uint16_t> Sample(std::uint16_t count, const GpioPins& pins) const;
  bool AnyEnabled() const { return (channelMask & 0x0F) != 0; }
  void Reset();

  std::uint8_t channelMask = 0;  // bit n enables channel n + 1
  std::array<std::uint8_t, kAdcChannels> inputs = {0x09, 0x19, 0x29, 0x39};  // selectors
  double temperatureCelsius = 25.0;                                          // die temperature
};

}  // namespace plovixsim

#endif  // PLOVIXSIM_ADC_CONVERTER_H
