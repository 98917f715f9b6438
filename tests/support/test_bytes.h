// The bytes tests send, store and compare: one maker, so that every test's
// data has the same known properties.
#ifndef PLOVIX_TESTS_TEST_BYTES_H
#define PLOVIX_TESTS_TEST_BYTES_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The `last` of TestBytes that leaves out 0xFF, the value of erased flash.
inline constexpr std::uint8_t kBelowErased = 0xFE;

// `length` bytes counting from `first` in steps of `step` and wrapping from
// `last` to 0: byte i is (first + i * step + i / 256 + i / 65536) modulo
// (last + 1), so the first 256 bytes are first, first + step, ... With a step
// of 1 to 252 no byte equals its neighbour. The block terms make each block of
// 256 bytes, or of a multiple of 256 up to 1 MiB, differ from the block before
// it, so a block read or written at the wrong place shows (with kBelowErased,
// for a step + 1 that shares no factor with 255, such as 1 or 7).
inline std::vector<std::uint8_t> TestBytes(std::size_t length, std::uint32_t first = 0,
                                           std::uint32_t step = 1, std::uint8_t last = 0xFF) {
  std::vector<std::uint8_t> bytes(length);
  const std::uint64_t values = std::uint64_t{last} + 1;
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<std::uint8_t>((first + std::uint64_t{step} * i + (i >> 8) + (i >> 16)) %
                                         values);
  return bytes;
}

#endif  // PLOVIX_TESTS_TEST_BYTES_H
