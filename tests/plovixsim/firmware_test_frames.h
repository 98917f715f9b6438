// Frames as the host library builds them, for driving the firmware stand-in
// through Control() and Bulk().
#ifndef PLOVIXSIM_TESTS_FIRMWARE_TEST_FRAMES_H
#define PLOVIXSIM_TESTS_FIRMWARE_TEST_FRAMES_H

#include <cstdint>
#include <vector>

#include "plovixsim/adapter_firmware.h"

namespace plovixsim::test {

// Takes `head` by value and appends to that copy, so the caller's bytes stay unchanged and calls
// can be nested.
inline Bytes Concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The length is a parameter of its own because a read states how many bytes it wants while
// carrying none. Passing a length that differs from the data builds a malformed frame.
inline Bytes I2cFrame(std::uint8_t sub, std::uint8_t slave, const Bytes& cmd, std::uint16_t length,
                      const Bytes& data = {}) {
  Bytes frame = {0x81,
                 sub,
                 slave,
                 static_cast<std::uint8_t>(cmd.size()),
                 static_cast<std::uint8_t>(length >> 8),
                 static_cast<std::uint8_t>(length)};
  return Concat(Concat(frame, cmd), data);
}

// I2cWrite(0xA6, {0xF0}, {1, 2, 3}) gives 81 11 A6 01 00 03 F0 01 02 03.
inline Bytes I2cWrite(std::uint8_t slave, const Bytes& cmd, const Bytes& data) {
  return I2cFrame(0x11, slave, cmd, static_cast<std::uint16_t>(data.size()), data);
}

inline Bytes I2cRead(std::uint8_t slave, const Bytes& cmd, std::uint16_t length) {
  return I2cFrame(0x10, slave, cmd, length);
}

// Same layout as the I2C frame but without a slave byte, so the header is five bytes. The command
// count is a single byte and can't exceed 255.
inline Bytes SpiFrame(std::uint8_t sub, const Bytes& cmd, std::uint16_t length,
                      const Bytes& data = {}) {
  Bytes frame = {0x82, sub, static_cast<std::uint8_t>(cmd.size()),
                 static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  return Concat(Concat(frame, cmd), data);
}

inline Bytes SpiWrite(const Bytes& cmd, const Bytes& data = {}) {
  return SpiFrame(0x11, cmd, static_cast<std::uint16_t>(data.size()), data);
}

inline Bytes SpiRead(const Bytes& cmd, std::uint16_t length) { return SpiFrame(0x10, cmd, length); }

// [module, data..., 256 - module]
inline Bytes Checked(std::uint8_t module, const Bytes& data) {
  // The check byte depends on the module alone, not on the data: 0x81 gives 0x7F.
  Bytes reply = Concat({module}, data);
  reply.push_back(static_cast<std::uint8_t>(256 - module));
  return reply;
}

}  // namespace plovixsim::test

#endif  // PLOVIXSIM_TESTS_FIRMWARE_TEST_FRAMES_H
