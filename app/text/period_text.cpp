#include "text/period_text.h"

#include <limits>

namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kSmallest = std::numeric_limits<std::int32_t>::min();

// The character as the 8-bit code page holds it.
char Narrow(QChar character) {
  const char16_t unit = character.unicode();
  return unit < 0x100 ? static_cast<char>(unit) : '?';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading blanks, one sign and the digits after them. The magnitude stops
// growing once it passes the largest size a signed 32-bit number can have,
// so no length of text wraps it.
struct Reading {
  bool negative = false;
  bool digits = false;   // at least one digit was read
  bool overrun = false;  // the digits go beyond the signed 32-bit range
  std::int64_t magnitude = 0;
  qsizetype end = 0;  // the first character not read
};

Reading ReadNumber(const QString& text) {
  Reading reading;
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && IsBlank(Narrow(text[i]))) ++i;
  if (i < n && (Narrow(text[i]) == '+' || Narrow(text[i]) == '-')) {
    reading.negative = Narrow(text[i]) == '-';
    ++i;
  }
  for (; i < n && IsDigit(Narrow(text[i])); ++i) {
    reading.digits = true;
    if (reading.overrun) continue;
    reading.magnitude = reading.magnitude * 10 + (Narrow(text[i]) - '0');
    if (reading.magnitude > -kSmallest) reading.overrun = true;
  }
  reading.end = i;
  return reading;
}

std::int64_t SignedValue(const Reading& reading) {
  return reading.negative ? -reading.magnitude : reading.magnitude;
}

}  // namespace

std::int32_t NarrowPeriodValue(const QString& text) {
  const Reading reading = ReadNumber(text);
  if (reading.overrun) return reading.negative ? std::int32_t(kSmallest) : std::int32_t(kLargest);
  const std::int64_t value = SignedValue(reading);
  return static_cast<std::int32_t>(value > kLargest ? kLargest : value);
}

std::optional<std::int32_t> StrToInt(const QString& text) {
  const Reading reading = ReadNumber(text);
  if (!reading.digits || reading.overrun || reading.end != text.size()) return std::nullopt;
  const std::int64_t value = SignedValue(reading);
  if (value > kLargest || value < kSmallest) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

QString InvalidIntegerMessage(const QString& text) {
  return QStringLiteral("''%1'' is not a valid integer value.").arg(text);
}

int TimerInterval(std::int32_t period) {
  if (period >= 0) return period;
  return period == kSmallest ? int(kLargest) : -period;
}
