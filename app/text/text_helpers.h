#pragma once
// Readers of the text boxes: hexadecimal command, address and opcode boxes,
// and decimal digit boxes; the hexadecimal digits they all share.

#include <cstddef>
#include <cstdint>

class QLineEdit;
class QString;

// Turns the first `length` characters of `text` into bytes, digits pairing
// from the left within each run of hexadecimal digits; any other character
// separates runs, and a run of odd length loses its last digit. `out` needs
// room for length / 2 bytes. Returns the number of bytes written; a null
// text gives 0.
std::uint32_t HexToBytes(const char* text, std::uint32_t length, std::uint8_t* out);

// Reads `count` bytes big-endian into 32 bits; with more than four bytes only
// the last four remain.
std::uint32_t BytesToUInt(const std::uint8_t* bytes, std::uint32_t count);

// The hexadecimal digits by value, upper case.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// '0'-'9', 'a'-'f', 'A'-'F' give their value and true; anything else gives
// false and leaves `value` untouched. Every reader of hexadecimal text
// decides with it; defined here so that the HEX loader can build its digit
// table from it at compile time.
constexpr bool HexCharToNibble(std::uint8_t character, std::uint8_t& value) {
  if (character >= '0' && character <= '9') {
    value = static_cast<std::uint8_t>(character - '0');
    return true;
  }
  const std::uint8_t lower = static_cast<std::uint8_t>(character | 0x20);
  if (lower >= 'a' && lower <= 'f') {
    value = static_cast<std::uint8_t>(lower - 'a' + 10);
    return true;
  }
  return false;
}

// HexCharToNibble for a wide character: its value, or -1 for any other
// character, one beyond 8 bits included.
constexpr int HexDigitValue(char32_t character) {
  std::uint8_t value = 0;
  return character < 0x80 && HexCharToNibble(static_cast<std::uint8_t>(character), value) ? value
                                                                                          : -1;
}

// Converts a box's text to 8-bit text, one byte per character (characters the
// 8-bit code page lacks become '?'), NUL-terminated. At most capacity - 1
// characters are taken, so a long text is cut rather than overrunning `out`.
void TextToAnsi(const QString& text, char* out, std::size_t capacity);

// Value of a decimal box: leading blanks and one sign skipped, leading digits
// taken, no digits give 0; wraps modulo 2^32 like the 32-bit reads it feeds.
std::int32_t DecimalBoxValue(const char* text);

// Value of a decimal digit box: its text as TextToAnsi gives it (in an area
// of 100 characters) read by DecimalBoxValue.
std::int32_t BoxValue(const QLineEdit* box);
