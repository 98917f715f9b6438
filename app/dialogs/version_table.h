#pragma once
// The About dialog's version table without the window: the application's
// fixed row, the rows asked of the library, and the split of a version text
// of the form version, ';', date into its two columns.

#include <quarnel.h>

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr const char* APP_VERSION_TEXT = "PLOVIX_APP_M00.11";
inline constexpr std::size_t VERSION_PART_SIZE = 30;

// The moment the application was built: "Aug 22 2016" and "16:08:53".
const char* ApplicationBuildDate();
const char* ApplicationBuildTime();

// A row asked of the library, with the placeholders its labels keep when the
// query fails.
struct VersionRow {
  const char* caption;             // "DLL:"
  std::uint8_t versionKind;        // VERSION_LIBRARY ...
  const char* versionPlaceholder;  // "DLL_????"
  const char* datePlaceholder;     // "????????"
};
inline constexpr std::array<VersionRow, 3> kVersionRows = {{
    {"DLL:", VERSION_LIBRARY, "DLL_????", "????????"},
    {"SYS:", VERSION_DRIVER, "SYS_????????", "????????"},
    {"MCU:", VERSION_FIRMWARE, "FW_????????", "????????"},
}};

using VersionPart = std::array<char, VERSION_PART_SIZE>;

// Part 0 of `text` is the version, before the first ';' (the whole text when
// it holds none); any other part is the date, after the first ';' (empty
// without one). The text ends at its first zero byte and never reads past
// VERSION_TEXT_SIZE bytes; the part is cut to VERSION_PART_SIZE characters
// and the rest of the field is zero.
VersionPart SplitVersionText(const char* text, int part);

// The field's bytes up to its first zero byte, all of them when it has none.
QString VersionPartText(const VersionPart& field);

// Asks the library for the text of `versionKind` on `deviceIndex` and splits
// it; false (outputs untouched) with no device or when the query fails.
bool ReadVersionAndDate(std::uint8_t deviceIndex, std::uint8_t versionKind, QString& version,
                        QString& date);
