#include "plovixsim/firmware_loader.h"

#include <algorithm>

#include "plovixsim/crc16_modbus.h"

namespace plovixsim {

std::uint8_t FirmwareLoader::WriteSector(std::uint32_t sector, const std::uint8_t* data,
                                         std::uint16_t crc) {
  if (sector >= kLoaderSectors) return kSectorInvalidCommand;
  if (Crc16Modbus(data, kLoaderSectorSize) != crc) return kSectorCrcError;
  auto start = image.begin() + sector * kLoaderSectorSize;
  if (eraseFailPending) {
    // A failed erase leaves the sector in an unknown state; the model keeps
    // the old contents.
    eraseFailPending = false;
    return kSectorEraseFailed;
  }
  std::copy_n(data, kLoaderSectorSize, start);
  ++sectorsWritten;
  return kSectorOk;
}

}  // namespace plovixsim
