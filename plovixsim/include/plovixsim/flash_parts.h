// SPI NOR flash parts with their identification bytes and typical
// datasheet times. Capacity byte = log2(size in bytes); the legacy device
// ID (0xAB) is the capacity byte minus one.
#ifndef PLOVIXSIM_FLASH_PARTS_H
#define PLOVIXSIM_FLASH_PARTS_H

#include <array>
#include <cstdint>
#include <string_view>

namespace plovixsim {

struct FlashPart {
  const char* name;             // marking
  std::uint8_t manufacturerId;  // JEDEC ID byte 1
  std::uint8_t memoryType;      // JEDEC ID byte 2
  std::uint8_t capacityId;      // JEDEC ID byte 3
  std::uint8_t deviceId;        // answer of release power-down / device ID
  std::uint32_t size;           // bytes
  std::uint32_t pageProgramUs;  // tPP, typical
  std::uint32_t sectorEraseMs;  // tSE, 4 KiB, typical
  std::uint32_t blockEraseMs;   // tBE, 64 KiB, typical
  std::uint32_t chipEraseMs;    // tCE, typical
  std::uint32_t statusWriteMs;  // tW, typical
};

inline constexpr int kFlashPartCount = 9;
extern const std::array<FlashPart, kFlashPartCount> kFlashParts;

inline constexpr std::uint32_t kFlashPageSize = 256;
inline constexpr std::uint32_t kFlashSectorSize = 4096;
inline constexpr std::uint32_t kFlashBlockSize = 65536;

// By marking (case-insensitive), or by size: "2M", "2048K", "2097152".
const FlashPart* FindFlashPart(std::string_view nameOrSize);

}  // namespace plovixsim

#endif  // PLOVIXSIM_FLASH_PARTS_H
