// The firmware loader's image store: 32 sectors of 512 bytes. Each sector
// write erases the sector and programs it, after its CRC-16/MODBUS checked
// out. Status bytes as the loader answers them.
#ifndef PLOVIXSIM_FIRMWARE_LOADER_H
#define PLOVIXSIM_FIRMWARE_LOADER_H

#include <cstdint>
#include <vector>

namespace plovixsim {

inline constexpr std::uint32_t kLoaderSectorSize = 512;
inline constexpr std::uint32_t kLoaderSectors = 32;
inline constexpr std::uint32_t kLoaderImageSize = kLoaderSectorSize * kLoaderSectors;

inline constexpr std::uint8_t kSectorOk = 0;
inline constexpr std::uint8_t kSectorInvalidCommand = 1;
inline constexpr std::uint8_t kSectorCrcError = 2;
inline constexpr std::uint8_t kSectorEraseFailed = 4;

class FirmwareLoader {
 public:
  FirmwareLoader() : image(kLoaderImageSize, 0xFF) {}
  // `data`: kLoaderSectorSize bytes; `crc`: the frame's CRC, high byte first.
  std::uint8_t WriteSector(std::uint32_t sector, const std::uint8_t* data, std::uint16_t crc);

  std::vector<std::uint8_t> image;   // the received image, erased to 0xFF
  bool eraseFailPending = false;     // the next sector's erase fails
  std::uint32_t sectorsWritten = 0;  // sectors accepted
};

}  // namespace plovixsim

#endif  // PLOVIXSIM_FIRMWARE_LOADER_H
