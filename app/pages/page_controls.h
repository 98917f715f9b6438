#pragma once
// What the I2C and SPI pages read from their command boxes.

#include <QLineEdit>
#include <cstdint>
#include <vector>

// The bytes of a hexadecimal command box.
struct CommandBytes {
  bool even = false;                // the text has an even number of characters
  bool empty = true;                // the text is empty
  std::vector<std::uint8_t> bytes;  // HexToBytes of the text
  std::uint32_t memoryAddress = 0;  // the bytes read big-endian
};

CommandBytes ReadCommandBox(const QLineEdit* box);
