#pragma once
// One line of the "Raw data" memo for a set of ADC samples in channel order:
// each sample as four upper-case hexadecimal digits without separators, four
// blanks, then each sample again as "0x%04X" followed by two blanks. A read
// that failed, or asked for no sample, shows as the four blanks alone.

#include <QString>
#include <cstdint>
#include <span>

QString AdcSampleLine(std::span<const std::uint16_t> samples);
