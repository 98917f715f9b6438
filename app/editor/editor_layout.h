#pragma once
// Geometry of the data editor, in pixels of a fixed-pitch font, without any
// painting: rows of 16 bytes, each drawn as
//
//   | offset column | gap | hex column: "XX " per byte | gap | character column |
//   | 8 hex digits  |  2  | 3 cells per byte, 48 cells |  1  | 1 cell per byte  |
//
// Row r shows bytes 16r .. 16r + 15. There is always one row more than full
// rows hold, so the position just past the last byte has a cell to stand in.

#include <cstddef>
#include <cstdint>

enum class EditorArea { kHex, kCharacters };

struct EditorHit {
  std::size_t position;  // byte position, at most the buffer size
  int nibble;            // 0 high digit, 1 low digit (hex area); 0 in the character area
  EditorArea area;
};

class EditorLayout {
 public:
  static constexpr int kBytesPerRow = 16;
  static constexpr int kOffsetCells = 8;
  static constexpr int kGapAfterOffset = 2;
  static constexpr int kCellsPerHexByte = 3;
  static constexpr int kGapAfterHex = 1;

  EditorLayout(int cellWidth, int rowHeight, int margin = 3);

  int CellWidth() const { return cellWidth_; }
  int RowHeight() const { return rowHeight_; }
  int Margin() const { return margin_; }

  // Rows needed for a buffer of `size` bytes (one more than its full rows).
  static std::size_t RowCount(std::size_t size) { return size / kBytesPerRow + 1; }
  static std::size_t RowOf(std::size_t position) { return position / kBytesPerRow; }
  static int ColumnOf(std::size_t position) { return int(position % kBytesPerRow); }

  // Rows that fit into a viewport of `height` pixels, at least one.
  int VisibleRows(int height) const;
  // First and one-past-last row to paint for a viewport whose top row is
  // `firstRow`: only these rows are drawn.
  void PaintedRows(std::size_t firstRow, int height, std::size_t size, std::size_t& begin,
                   std::size_t& end) const;

  int OffsetX() const { return margin_; }
  int HexX(int column, int nibble = 0) const;
  int CharX(int column) const;
  int ContentWidth() const;
  // Top of `row` when `firstRow` is the viewport's top row.
  int RowY(std::size_t row, std::size_t firstRow) const;

  // The cell under the point (x, y) of a viewport whose top row is
  // `firstRow`, clamped to positions 0 .. size.
  EditorHit HitTest(int x, int y, std::size_t firstRow, std::size_t size) const;

 private:
  int cellWidth_;
  int rowHeight_;
  int margin_;
};
