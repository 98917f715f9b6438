/*
 * Holds the table of supported EEPROM parts and the lookups on it. The geometry given here drives
 * the Eeprom24cxx model: size and address width decide how many blocks a chip has, and the page
 * size decides where writes wrap.
 */
#include "plovixsim/eeprom_parts.h"

#include <charconv>

namespace plovixsim {

// The position in the table is also the numeric type accepted by FindEepromPart: 0 is 24C01 and 4
// is 24C16, so reordering the entries changes what a number means. Page sizes must divide the chip
// size, because whole pages are written back.
const std::array<EepromPart, kEepromPartCount> kEepromParts = {{
    {.name = "24C01", .size = 128, .pageSize = 8, .addressBytes = 1},
    {.name = "24C02", .size = 256, .pageSize = 8, .addressBytes = 1},
    {.name = "24C04", .size = 512, .pageSize = 16, .addressBytes = 1},
    {.name = "24C08", .size = 1024, .pageSize = 16, .addressBytes = 1},
    {.name = "24C16", .size = 2048, .pageSize = 16, .addressBytes = 1},
    {.name = "24C32", .size = 4096, .pageSize = 32, .addressBytes = 2},
    {.name = "24C64", .size = 8192, .pageSize = 32, .addressBytes = 2},
    {.name = "24C128", .size = 16384, .pageSize = 64, .addressBytes = 2},
    {.name = "24C256", .size = 32768, .pageSize = 64, .addressBytes = 2},
    {.name = "24C512", .size = 65536, .pageSize = 128, .addressBytes = 2},
    {.name = "24C1024", .size = 131072, .pageSize = 256, .addressBytes = 2},
    {.name = "24C2048", .size = 262144, .pageSize = 256, .addressBytes = 2},
    {.name = "24C4096", .size = 524288, .pageSize = 256, .addressBytes = 2},
}};

// Number of address spans in the chip, at least 1: 24C16 gives 2048 / 256 = 8, 24C1024 gives 2,
// and 24C01, smaller than a span, gives 1.
std::uint32_t EepromBlockCount(const EepromPart& part) {
  const std::uint32_t span = part.addressBytes == 1 ? 256u : 65536u;
  return part.size > span ? part.size / span : 1u;
}

// Tries the exact, case-sensitive name first, then a decimal table index. The number must use up
// the whole text, and "24" is refused as out of range. The result points into the static table and
// is not to be freed.
const EepromPart* FindEepromPart(std::string_view nameOrType) {
  for (const auto& part : kEepromParts) {
    if (nameOrType == part.name) return &part;
  }
  int type = -1;
  auto [end, ec] = std::from_chars(nameOrType.data(), nameOrType.data() + nameOrType.size(), type);
  if (ec == std::errc() && end == nameOrType.data() + nameOrType.size() && type >= 0 &&
      type < kEepromPartCount) {
    return &kEepromParts[static_cast<std::size_t>(type)];
  }
  return nullptr;
}

}  // namespace plovixsim
