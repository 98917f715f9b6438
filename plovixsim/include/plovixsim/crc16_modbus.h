// CRC-16/MODBUS (poly 0x8005 reflected as 0xA001, init 0xFFFF, reflected
// in and out, no final XOR), computed bit by bit.
#ifndef PLOVIXSIM_CRC16_MODBUS_H
#define PLOVIXSIM_CRC16_MODBUS_H

#include <cstddef>
#include <cstdint>

namespace plovixsim {

std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t length);

}  // namespace plovixsim

#endif  // PLOVIXSIM_CRC16_MODBUS_H
