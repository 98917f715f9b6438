// 24Cxx EEPROM chip types: the page size of each type, and how a memory
// address is split into the block bits of the slave byte and the address
// bytes that follow it.
//
//   page size  address bytes      memAddress bits in slave bits 1-3
//   <= 16      1: bits 0-7        8 to 10
//   > 16       2: bits 8-15, 0-7  16 to 18
#ifndef QUARNEL_EEPROM_TABLE_H
#define QUARNEL_EEPROM_TABLE_H

#include <cstdint>

#include "quarnel.h"

namespace quarnel {

// Page bytes per EepromChipType, 0 "24C01" to 12 "24C4096", and type 13.
extern const std::uint16_t EepromPageSize[EEPROM_CHIP_TYPES];

struct EepromAddress {
  std::uint8_t slaveByte;     // slaveAddress with the block bits ORed in
  std::uint8_t addressCount;  // 1 or 2
  std::uint8_t bytes[2];      // the address bytes, high byte first
};

EepromAddress EepromAddressFor(std::uint8_t slaveAddress, std::uint16_t pageSize,
                               std::uint32_t memAddress);

}  // namespace quarnel

#endif  // QUARNEL_EEPROM_TABLE_H
