/*
 * Splits a "version;date" text into two fixed-size fields and turns them into strings, and
 * supplies the application's own build date and time. ReadVersionAndDate fetches the text from the
 * library and runs it through both steps.
 */
#include "dialogs/version_table.h"

#include <algorithm>
#include <cstring>

const char* ApplicationBuildDate() { return __DATE__; }
const char* ApplicationBuildTime() { return __TIME__; }

VersionPart SplitVersionText(const char* text, int part) {
  // A text that fills all VERSION_TEXT_SIZE bytes has no zero byte, so the size then serves as its
  // end.
  const char* end = static_cast<const char*>(std::memchr(text, '\0', VERSION_TEXT_SIZE));
  if (end == nullptr) end = text + VERSION_TEXT_SIZE;
  const char* separator = std::find(text, end, ';');
  const char* from = text;
  const char* to = separator;
  if (part != 0) {
    // Without a separator the range is empty; otherwise "A1;B2" gives "B2" for the date.
    from = separator == end ? end : separator + 1;
    to = end;
  }
  VersionPart field{};
  std::copy_n(from, std::min<std::size_t>(static_cast<std::size_t>(to - from), field.size()),
              field.begin());
  return field;
}

QString VersionPartText(const VersionPart& field) {
  const auto end = std::find(field.begin(), field.end(), '\0');
  return QString::fromLatin1(field.data(), end - field.begin());
}

bool ReadVersionAndDate(std::uint8_t deviceIndex, std::uint8_t versionKind, QString& version,
                        QString& date) {
  char text[VERSION_TEXT_SIZE] = {};
  if (deviceIndex == NO_DEVICE) return false;
  // Both checks come before the outputs are assigned, so a caller's placeholders survive a
  // failure.
  if (!TAQIO_GetVersion(deviceIndex, versionKind, text)) return false;
  version = VersionPartText(SplitVersionText(text, 0));
  date = VersionPartText(SplitVersionText(text, 1));
  return true;
}
