#pragma once
// Appending to a data editor a block of any length up to 4 GiB.

#include <cstdint>

#include "editor/data_editor.h"

// Appends `length` bytes to the editor, after the bytes it holds.
void AppendToEditor(TTessarel* editor, const std::uint8_t* data, std::uint32_t length);
