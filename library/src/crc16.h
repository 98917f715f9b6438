// The CRC-16 that protects each firmware sector (CRC-16/MODBUS).
#ifndef QUARNEL_CRC16_H
#define QUARNEL_CRC16_H

#include <cstdint>

namespace quarnel {

// Low and high bytes of the table entry for each byte value.
extern const std::uint8_t kCrc16LowTable[256];
extern const std::uint8_t kCrc16HighTable[256];

// The standard CRC value (0x4B37 for "123456789", 0xFFFF for no bytes);
// frames carry it high byte first.
std::uint16_t CalcCrc16(const std::uint8_t* data, std::uint16_t length);

}  // namespace quarnel

#endif  // QUARNEL_CRC16_H
