#pragma once
// What the I2C and SPI pages read from their boxes, and how they append to
// a read editor.

#include <QLineEdit>
#include <cstdint>
#include <vector>

#include "editor/data_editor.h"

// Value of a decimal digit box (see DecimalBoxValue).
std::int32_t BoxValue(const QLineEdit* box);

// The bytes of a hexadecimal command box.
struct CommandBytes {
  bool even = false;                // the text has an even number of characters
  bool empty = true;                // the text is empty
  std::vector<std::uint8_t> bytes;  // HexToBytes of the text
  std::uint32_t memoryAddress = 0;  // the bytes read big-endian
};

CommandBytes ReadCommandBox(const QLineEdit* box);

// Appends `length` bytes to the editor, after the bytes it holds.
void AppendToEditor(TTessarel* editor, const std::uint8_t* data, std::uint32_t length);
