/*
 * Holds page sizes by chip type and splits a memory address into slave and address bytes; the page
 * size passed in, not the chip type, picks the one- or two-byte form.
 */
#include "eeprom_table.h"

namespace quarnel {

const std::uint16_t EepromPageSize[EEPROM_CHIP_TYPES] = {
    8,    // 0  24C01
    8,    // 1  24C02
    16,   // 2  24C04
    16,   // 3  24C08
    16,   // 4  24C16
    32,   // 5  24C32
    32,   // 6  24C64
    64,   // 7  24C128
    64,   // 8  24C256
    128,  // 9  24C512
    256,  // 10 24C1024
    256,  // 11 24C2048
    256,  // 12 24C4096
    256,  // 13 no name
};

EepromAddress EepromAddressFor(std::uint8_t slaveAddress, std::uint16_t pageSize,
                               std::uint32_t memAddress) {
  EepromAddress address{};
  if (pageSize <= 16) {
    // Shifting by 7 puts address bit 8 on slave bit 1, and the mask keeps address bit 7 out of bit
    // 0: 0xA0 with 0x2A5 gives 0xA4, then 0xA5.
    address.slaveByte = static_cast<std::uint8_t>(slaveAddress | ((memAddress >> 7) & 0x0E));
    address.addressCount = 1;
    address.bytes[0] = static_cast<std::uint8_t>(memAddress);
  } else {
    // Slave bits 1-3 must arrive clear, since the OR cannot reset them; 0xA0 with 0x12345 gives
    // 0xA2, then 0x23 and 0x45.
    address.slaveByte = static_cast<std::uint8_t>(slaveAddress | ((memAddress >> 15) & 0x0E));
    address.addressCount = 2;
    address.bytes[0] = static_cast<std::uint8_t>(memAddress >> 8);
    address.bytes[1] = static_cast<std::uint8_t>(memAddress);
  }
  return address;
}

}  // namespace quarnel
