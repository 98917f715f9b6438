// 24Cxx serial EEPROM parts, indexed by the chip type 0 ("24C01") to 12
// ("24C4096"). Parts with pages of up to 16 bytes take one address byte and
// the address bits 8-10 in the slave byte's bits 1-3; larger parts take two
// address bytes and the bits 16-18 in the slave byte.
#ifndef PLOVIXSIM_EEPROM_PARTS_H
#define PLOVIXSIM_EEPROM_PARTS_H

#include <array>
#include <cstdint>
#include <string_view>

namespace plovixsim {

struct EepromPart {
  const char* name;           // marking, "24C01" ...
  std::uint32_t size;         // bytes
  std::uint16_t pageSize;     // bytes per page write
  std::uint8_t addressBytes;  // 1 or 2 address bytes after the slave byte
};

inline constexpr int kEepromPartCount = 13;
extern const std::array<EepromPart, kEepromPartCount> kEepromParts;

// Slave addresses the part covers with its block bits (1, 2, 4 or 8).
std::uint32_t EepromBlockCount(const EepromPart& part);
// The part of a chip type or marking; nullptr when unknown.
const EepromPart* FindEepromPart(std::string_view nameOrType);

}  // namespace plovixsim

#endif  // PLOVIXSIM_EEPROM_PARTS_H
