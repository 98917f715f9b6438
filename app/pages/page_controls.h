#pragma once
// What the I2C and SPI pages read from their command boxes, the longest
// plain transfer, and a transfer made as a run of shorter ones.

#include <QLineEdit>
#include <algorithm>
#include <cstdint>
#include <vector>

// The longest plain transfer of either page, in bytes.
inline constexpr std::uint32_t kTransferLimit = 65535;

// The bytes of a hexadecimal command box.
struct CommandBytes {
  bool even = false;                // the text has an even number of characters
  bool empty = true;                // the text is empty
  std::vector<std::uint8_t> bytes;  // HexToBytes of the text
  std::uint32_t memoryAddress = 0;  // the bytes read big-endian
};

CommandBytes ReadCommandBox(const QLineEdit* box);

// Goes through `size` bytes in chunks of `step` (> 0) bytes, the last one
// shorter, calling transfer(offset, chunk) for each in order; stops at the
// first call that returns false and returns false then.
template <class Transfer>
bool TransferInChunks(std::uint32_t size, std::uint32_t step, const Transfer& transfer) {
  for (std::uint32_t offset = 0; offset < size;) {
    const std::uint32_t chunk = std::min(step, size - offset);
    if (!transfer(offset, chunk)) return false;
    offset += chunk;
  }
  return true;
}
