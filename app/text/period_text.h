#pragma once
// Readers of the operation period boxes and the timer interval a period gives.

#include <QString>
#include <cstdint>
#include <optional>

// The I2C and SPI period: the text taken one 8-bit character per character
// (others become '?'), leading blanks and one sign skipped, then the leading
// decimal digits; no digits give 0. The whole text is read, however long, and
// a number beyond the signed 32-bit range gives the nearest end of it rather
// than a wrapped value.
std::int32_t NarrowPeriodValue(const QString& text);

// The GPIO period as the class library's StrToInt reads it: leading blanks,
// one sign and decimal digits up to the end of the text, within the signed
// 32-bit range. Anything else (an empty text, trailing characters, an overrun)
// is refused with nullopt.
std::optional<std::int32_t> StrToInt(const QString& text);

// The text of the class library's error box for a text StrToInt refused.
QString InvalidIntegerMessage(const QString& text);

// The interval in milliseconds that a period other than 0 gives the timer: a
// period has no direction, so a negative one counts by its size.
int TimerInterval(std::int32_t period);
