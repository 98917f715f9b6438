#include "text/adc_sample_line.h"

QString AdcSampleLine(std::span<const std::uint16_t> samples) {
  QString digits;
  QString fields;
  for (std::uint16_t sample : samples) {
    digits += QString::asprintf("%04X", sample);
    fields += QString::asprintf("0x%04X  ", sample);
  }
  return digits + QStringLiteral("    ") + fields;
}
