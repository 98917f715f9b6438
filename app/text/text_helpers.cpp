#include "text/text_helpers.h"

#include <QLineEdit>
#include <QString>
#include <algorithm>

namespace {

constexpr std::size_t kDigitArea = 100;  // the 8-bit area a digit box is read into

}  // namespace

std::uint32_t HexToBytes(const char* text, std::uint32_t length, std::uint8_t* out) {
  if (text == nullptr) return 0;
  std::uint32_t digits = 0;
  std::uint8_t accumulator = 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    std::uint8_t nibble = 0;
    if (HexCharToNibble(static_cast<std::uint8_t>(text[i]), nibble)) {
      accumulator = static_cast<std::uint8_t>(accumulator * 16 + nibble);
      ++digits;
      if (digits % 2 == 0) {
        // The second digit of a pair completes a byte: "12 3 45" stores 0x12 and 0x45, because the
        // blank after the 3 takes that digit back.
        out[digits / 2 - 1] = accumulator;
        accumulator = 0;
      }
    } else if (digits % 2 != 0) {
      // A separator takes back the digit still waiting for its partner.
      --digits;
      accumulator = 0;
    }
  }
  return digits / 2;
}

std::uint32_t BytesToUInt(const std::uint8_t* bytes, std::uint32_t count) {
  std::uint32_t result = 0;
  for (std::uint32_t i = 0; i < count; ++i) result = (result << 8) | bytes[i];
  return result;
}

void TextToAnsi(const QString& text, char* out, std::size_t capacity) {
  // Without this check, capacity - 1 would wrap and there would be no room for the NUL.
  if (capacity == 0) return;
  const qsizetype taken = std::min<qsizetype>(text.size(), static_cast<qsizetype>(capacity - 1));
  for (qsizetype i = 0; i < taken; ++i) {
    const char16_t unit = text.at(i).unicode();
    out[i] = unit < 0x100 ? static_cast<char>(unit) : '?';
  }
  out[taken] = '\0';
}

std::int32_t DecimalBoxValue(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
         *text == '\f')
    ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') {
    negative = *text == '-';
    ++text;
  }
  // Unsigned arithmetic makes the wrap well defined: "4294967295" and "-1" both end up as -1.
  std::uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::int32_t BoxValue(const QLineEdit* box) {
  char text[kDigitArea];
  TextToAnsi(box->text(), text, sizeof text);
  return DecimalBoxValue(text);
}
