/*
 * Holds the table of supported SPI flash parts and finds an entry by name or by capacity. An entry
 * supplies what the SpiFlash model needs: the identification bytes it answers with, the array size
 * and the durations of its write and erase operations. Returned pointers refer to the static
 * table, so they stay valid and have no owner.
 */
#include "plovixsim/flash_parts.h"

#include <cctype>
#include <charconv>

namespace plovixsim {

// The rows keep some relations that a new one should follow: size is 2 to the power of capacityId
// (0x14 is 20, giving 1 MiB), and deviceId is one less than capacityId. Sizes must stay distinct,
// since a lookup by size returns the first match. Page program times are in microseconds, the
// other times in milliseconds.
const std::array<FlashPart, kFlashPartCount> kFlashParts = {{
    {.name = "W25X05",
     .manufacturerId = 0xEF,
     .memoryType = 0x30,
     .capacityId = 0x10,
     .deviceId = 0x0F,
     .size = 64 * 1024,
     .pageProgramUs = 800,
     .sectorEraseMs = 60,
     .blockEraseMs = 250,
     .chipEraseMs = 300,
     .statusWriteMs = 10},
    {.name = "W25X10",
     .manufacturerId = 0xEF,
     .memoryType = 0x30,
     .capacityId = 0x11,
     .deviceId = 0x10,
     .size = 128 * 1024,
     .pageProgramUs = 800,
     .sectorEraseMs = 60,
     .blockEraseMs = 250,
     .chipEraseMs = 500,
     .statusWriteMs = 10},
    {.name = "W25X20",
     .manufacturerId = 0xEF,
     .memoryType = 0x30,
     .capacityId = 0x12,
     .deviceId = 0x11,
     .size = 256 * 1024,
     .pageProgramUs = 800,
     .sectorEraseMs = 60,
     .blockEraseMs = 250,
     .chipEraseMs = 800,
     .statusWriteMs = 10},
    {.name = "W25X40",
     .manufacturerId = 0xEF,
     .memoryType = 0x30,
     .capacityId = 0x13,
     .deviceId = 0x12,
     .size = 512 * 1024,
     .pageProgramUs = 800,
     .sectorEraseMs = 60,
     .blockEraseMs = 250,
     .chipEraseMs = 1500,
     .statusWriteMs = 10},
    {.name = "W25Q80",
     .manufacturerId = 0xEF,
     .memoryType = 0x40,
     .capacityId = 0x14,
     .deviceId = 0x13,
     .size = 1024 * 1024,
     .pageProgramUs = 700,
     .sectorEraseMs = 45,
     .blockEraseMs = 150,
     .chipEraseMs = 2500,
     .statusWriteMs = 10},
    {.name = "W25Q16",
     .manufacturerId = 0xEF,
     .memoryType = 0x40,
     .capacityId = 0x15,
     .deviceId = 0x14,
     .size = 2 * 1024 * 1024,
     .pageProgramUs = 700,
     .sectorEraseMs = 45,
     .blockEraseMs = 150,
     .chipEraseMs = 5000,
     .statusWriteMs = 10},
    {.name = "W25Q32",
     .manufacturerId = 0xEF,
     .memoryType = 0x40,
     .capacityId = 0x16,
     .deviceId = 0x15,
     .size = 4 * 1024 * 1024,
     .pageProgramUs = 700,
     .sectorEraseMs = 45,
     .blockEraseMs = 150,
     .chipEraseMs = 10000,
     .statusWriteMs = 10},
    {.name = "W25Q64",
     .manufacturerId = 0xEF,
     .memoryType = 0x40,
     .capacityId = 0x17,
     .deviceId = 0x16,
     .size = 8 * 1024 * 1024,
     .pageProgramUs = 700,
     .sectorEraseMs = 45,
     .blockEraseMs = 150,
     .chipEraseMs = 20000,
     .statusWriteMs = 10},
    {.name = "W25Q128",
     .manufacturerId = 0xEF,
     .memoryType = 0x40,
     .capacityId = 0x18,
     .deviceId = 0x17,
     .size = 16 * 1024 * 1024,
     .pageProgramUs = 700,
     .sectorEraseMs = 45,
     .blockEraseMs = 150,
     .chipEraseMs = 40000,
     .statusWriteMs = 10},
}};

namespace {

// Compares without regard to case. The casts matter because toupper is undefined for negative
// values, which a plain char can hold.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Names are tried before sizes. Sizes count bytes, not the bits that part names suggest: "8M"
// finds W25Q64, and "16M" finds W25Q128.
const FlashPart* FindFlashPart(std::string_view text) {
  for (const auto& part : kFlashParts) {
    if (SameText(text, part.name)) return &part;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text that does not start with a digit, or a number too large for 64 bits, ends the search
  // here.
  if (ec != std::errc() || end == text.data()) return nullptr;
  // What follows the digits is the unit: "512K" splits into 512 and "K", giving 524288 bytes and
  // so W25X40. With no unit the number is taken as bytes, so "65536" finds W25X05.
  std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  if (SameText(unit, "K") || SameText(unit, "KB") || SameText(unit, "KiB")) {
    value *= 1024;
  } else if (SameText(unit, "M") || SameText(unit, "MB") || SameText(unit, "MiB")) {
    value *= 1024 * 1024;
  } else if (!unit.empty()) {
    return nullptr;
  }
  // The size must match exactly; a value between two parts is not rounded and gives nullptr.
  for (const auto& part : kFlashParts) {
    if (part.size == value) return &part;
  }
  return nullptr;
}

}  // namespace plovixsim
