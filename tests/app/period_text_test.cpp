// The readers of the operation period boxes and the interval a period gives.
#include "text/period_text.h"

#include <gtest/gtest.h>

#include <QString>
#include <climits>

namespace {

// Checks the conversions behind the period boxes, which are plain functions without a window or
// shared state. The lenient reader takes the leading digits, gives 0 when there are none and holds
// values at the ends of the 32-bit range. The strict reader accepts a whole integer or gives
// nothing, and a further function words the message for a rejected text. The last one turns a
// period into a timer interval.
TEST(NarrowPeriodValue, ReadsLeadingDigitsAndStopsAtTheEndsOfTheRange) {
  struct Case {
    QString text;
    std::int32_t value;
  };
  const QString manyNines(5000, QChar('9'));
  const Case cases[] = {
      {"1000", 1000},
      {"  \t25", 25},
      {"+40", 40},
      {"-40", -40},
      {"25ms", 25},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"+-5", 0},
      {"- 5", 0},
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"4294967297", INT_MAX},  // would wrap to 1 in 32 bits
      {manyNines, INT_MAX},
      {"-" + manyNines, INT_MIN},
      {QString(300, QChar(' ')) + "15", 15},  // blanks beyond any fixed area
      {QString("3") + QChar(0x0663), 3},      // ARABIC-INDIC THREE is no 8-bit digit
      {QString(QChar(0x0100)) + "7", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NarrowPeriodValue(c.text), c.value) << '"' << c.text.left(40).toStdString() << '"';
}

// Blanks are allowed before the number but not after it, and a value out of range gives nullopt
// where NarrowPeriodValue would give the nearest limit.
TEST(StrToInt, TakesOnlyAWholeIntegerWithinTheRange) {
  struct Case {
    QString text;
    std::optional<std::int32_t> value;
  };
  const Case cases[] = {
      {"1000", 1000},
      {" 25", 25},
      {"+7", 7},
      {"-40", -40},
      {"0", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {QString(5000, QChar('9')), std::nullopt},
      {"25ms", std::nullopt},
      {"25 ", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"1 000", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StrToInt(c.text), c.value) << '"' << c.text.left(40).toStdString() << '"';
}

TEST(InvalidIntegerMessage, QuotesTheTextAsTheClassLibraryDoes) {
  EXPECT_EQ(InvalidIntegerMessage("25ms"), "''25ms'' is not a valid integer value.");
  EXPECT_EQ(InvalidIntegerMessage(""), "'''' is not a valid integer value.");
  // The user's text must come through literally, even when it looks like a QString::arg place
  // marker.
  EXPECT_EQ(InvalidIntegerMessage("%1"), "''%1'' is not a valid integer value.");
}

TEST(TimerInterval, ANegativePeriodCountsByItsSize) {
  struct Case {
    std::int32_t period;
    int interval;
  };
  // INT_MIN has no positive counterpart in 32 bits, so its interval is held at INT_MAX.
  const Case cases[] = {{1, 1}, {1000, 1000}, {-40, 40}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
  for (const Case& c : cases) EXPECT_EQ(TimerInterval(c.period), c.interval) << c.period;
}

}  // namespace
