// The text helpers that read the pages' hexadecimal and decimal boxes.
#include "text/text_helpers.h"

#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Hex(const std::string& text) {
  // One byte more than the pairs need, so even an empty text passes a real buffer: "ABC" gets two
  // bytes, of which the call fills one. The returned count then sets the size, so a wrong count
  // fails the comparison as well.
  std::vector<std::uint8_t> out(text.size() / 2 + 1, 0xEE);
  const std::uint32_t n =
      HexToBytes(text.data(), static_cast<std::uint32_t>(text.size()), out.data());
  out.resize(n);
  return out;
}

}  // namespace

TEST(HexToBytes, PairsDigitsWithinEachRun) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> bytes;
  };
  // A separator drops an unpaired digit instead of carrying it over: "1G23" loses the 1 and starts
  // afresh at 23, and "1 2" gives nothing.
  const Case cases[] = {
      {"A0", {0xA0}},
      {"a0", {0xA0}},
      {"12 345", {0x12, 0x34}},
      {"ABC", {0xAB}},
      {"12-34", {0x12, 0x34}},
      {"1 2", {}},
      {"", {}},
      {"0A1", {0x0A}},
      {"0011223344556677", {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}},
      {"1G23", {0x23}},
      {std::string("12\xC3\xA9"
                   "34"),
       {0x12, 0x34}},  // bytes above 0x7F separate
      {"fF", {0xFF}},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(HexToBytes, ScansOnlyTheGivenLengthAndRefusesNull) {
  // The filler shows which bytes were written: with length 3 the digits 1 and 2 make 0x12, and the
  // lone 3 must leave out[1] alone.
  std::uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(HexToBytes("123456", 3, out), 1u);
  EXPECT_EQ(out[0], 0x12);
  EXPECT_EQ(out[1], 0xEE);
  EXPECT_EQ(HexToBytes(nullptr, 10, out), 0u);
}

TEST(BytesToUInt, ReadsBigEndianKeepingTheLastFourBytes) {
  const std::uint8_t two[] = {0x01, 0x00};
  const std::uint8_t five[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  EXPECT_EQ(BytesToUInt(two, 2), 0x100u);
  // The first byte, 0x01, is shifted out of the 32-bit result.
  EXPECT_EQ(BytesToUInt(five, 5), 0x02030405u);
  EXPECT_EQ(BytesToUInt(five, 0), 0u);
  EXPECT_EQ(BytesToUInt(nullptr, 0), 0u);
}

TEST(HexCharToNibble, AcceptsExactlyTheHexDigits) {
  for (int c = 0; c < 256; ++c) {
    // No digit has the value 0x55, so finding it afterwards proves that a refused character leaves
    // the output untouched.
    std::uint8_t value = 0x55;
    const bool ok = HexCharToNibble(static_cast<std::uint8_t>(c), value);
    const char* digits = "0123456789abcdef";
    // Zero is excluded because strchr would find the terminating NUL and report it as digit 16.
    const char* found = c != 0 && c < 0x80 ? std::strchr(digits, std::tolower(c)) : nullptr;
    EXPECT_EQ(ok, found != nullptr) << c;
    EXPECT_EQ(value, found != nullptr ? found - digits : 0x55) << "value for " << c;
  }
}

TEST(HexDigitValue, AcceptsExactlyTheHexDigits) {
  // Every 16-bit character: wide ones whose low byte is a digit are none.
  for (int c = 0; c < 0x10000; ++c) {
    const char* digits = "0123456789abcdef";
    // The bound also keeps wide values from strchr, which narrows its argument to char: 0x0130
    // would otherwise match '0'.
    const char* found = c != 0 && c < 0x80 ? std::strchr(digits, std::tolower(c)) : nullptr;
    const int expected = found != nullptr ? static_cast<int>(found - digits) : -1;
    EXPECT_EQ(HexDigitValue(static_cast<char32_t>(c)), expected) << c;
  }
}

TEST(TextToAnsi, ConvertsOneBytePerCharacterAndCutsLongTexts) {
  char out[100];
  // Filled with non-zero bytes, so the string comparison holds only if the call writes the NUL
  // itself.
  std::memset(out, 'x', sizeof out);
  TextToAnsi(QString("16"), out, sizeof out);
  EXPECT_STREQ(out, "16");

  // The literal is split because "\xAC2" would be read as a single escape. The sign's three UTF-8
  // bytes are one QString character, hence one '?'.
  TextToAnsi(QString::fromUtf8("1\xE2\x82\xAC"
                               "2"),
             out, sizeof out);  // a euro sign
  EXPECT_STREQ(out, "1?2");

  // A text longer than the area keeps its first 99 characters and a NUL.
  char guarded[101];
  // Index 100 lies just past the size passed in, so an overrun by one byte would change it.
  guarded[100] = 'G';
  TextToAnsi(QString(150, QChar('7')), guarded, 100);
  EXPECT_EQ(std::strlen(guarded), 99u);
  EXPECT_EQ(guarded[100], 'G');
}

TEST(DecimalBoxValue, ReadsLeadingDigitsAfterBlanksAndOneSign) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // 65536 must survive beyond 16 bits, while 4294967297, which is 2^32 + 1, wraps to 1. A second
  // sign stops the reading before any digit, giving 0.
  const Case cases[] = {
      {"16", 16}, {"  42", 42}, {"+7", 7},  {"-3", -3},       {"12ab", 12},
      {"", 0},    {"abc", 0},   {"--1", 0}, {"65536", 65536}, {"4294967297", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(DecimalBoxValue(c.text), c.value) << '"' << c.text << '"';
}
