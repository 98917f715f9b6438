#include "editor_layout.h"

#include <algorithm>

// Both are at least 1 because later code divides by them.
EditorLayout::EditorLayout(int cellWidth, int rowHeight, int margin)
    : cellWidth_(std::max(1, cellWidth)), rowHeight_(std::max(1, rowHeight)), margin_(margin) {}

int EditorLayout::VisibleRows(int height) const { return std::max(1, height / rowHeight_); }

void EditorLayout::PaintedRows(std::size_t firstRow, int height, std::size_t size,
                               std::size_t& begin, std::size_t& end) const {
  const std::size_t rows = RowCount(size);
  begin = std::min(firstRow, rows);
  // A partly visible last row is painted as well.
  const std::size_t fitting = std::size_t(std::max(1, (height + rowHeight_ - 1) / rowHeight_));
  end = std::min(rows, begin + fitting);
}

int EditorLayout::HexX(int column, int nibble) const {
  return margin_ +
         (kOffsetCells + kGapAfterOffset + column * kCellsPerHexByte + nibble) * cellWidth_;
}

int EditorLayout::CharX(int column) const {
  return margin_ + (kOffsetCells + kGapAfterOffset + kBytesPerRow * kCellsPerHexByte +
                    kGapAfterHex + column) *
                       cellWidth_;
}

int EditorLayout::ContentWidth() const { return CharX(kBytesPerRow) + margin_; }

int EditorLayout::RowY(std::size_t row, std::size_t firstRow) const {
  return int((std::ptrdiff_t(row) - std::ptrdiff_t(firstRow)) * rowHeight_);
}

EditorHit EditorLayout::HitTest(int x, int y, std::size_t firstRow, std::size_t size) const {
  const std::size_t row = firstRow + std::size_t(std::max(0, y) / rowHeight_);
  EditorHit hit{0, 0, EditorArea::kHex};
  int column = 0;
  if (x >= CharX(0) - (kGapAfterHex * cellWidth_) / 2) {
    hit.area = EditorArea::kCharacters;
    column = std::clamp((x - CharX(0)) / cellWidth_, 0, kBytesPerRow - 1);
  } else {
    const int cell = std::max(0, (x - HexX(0)) / cellWidth_);
    column = std::min(cell / kCellsPerHexByte, kBytesPerRow - 1);
    hit.nibble = std::min(cell % kCellsPerHexByte, 1);
  }
  hit.position = row * kBytesPerRow + std::size_t(column);
  if (hit.position >= size) {
    hit.position = size;
    hit.nibble = 0;
  }
  return hit;
}
