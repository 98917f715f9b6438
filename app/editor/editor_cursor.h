#pragma once
// The data editor's cursor, selection and editing rules, on a ByteBuffer and
// without any painting. The cursor stands before a byte (0 .. size) and, in
// the hex area, on its high (nibble 0) or low (nibble 1) digit.
//
// Typing a hex digit overwrites that digit and moves on; at the end of the
// buffer, or in insert mode on a high digit, it inserts a new byte whose high
// digit it is. Delete removes the byte under the cursor, Backspace the one
// before it; both remove the selection when there is one, and typing or
// pasting replaces the selection. Copy gives the selection as hex text
// ("01 A2 FF"); pasting hex text inserts its bytes at the cursor.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor_layout.h"

class ByteBuffer;

class EditorCursor {
 public:
  explicit EditorCursor(ByteBuffer& buffer) : buffer_(buffer) {}

  std::size_t Position() const { return position_; }
  int Nibble() const { return nibble_; }
  EditorArea Area() const { return area_; }
  void SetArea(EditorArea area);

  bool HasSelection() const { return anchor_ != position_; }
  std::size_t SelectionBegin() const { return anchor_ < position_ ? anchor_ : position_; }
  std::size_t SelectionEnd() const { return anchor_ < position_ ? position_ : anchor_; }

  bool ReadOnly = false;
  bool InsertMode = false;

  // Navigation; with `select` the selection grows from where it started.
  void MoveTo(std::size_t position, bool select, int nibble = 0);
  void Left(bool select);
  void Right(bool select);
  void Up(bool select);
  void Down(bool select);
  void PageUp(int rows, bool select);
  void PageDown(int rows, bool select);
  void RowStart(bool select);
  void RowEnd(bool select);
  void BufferStart(bool select);
  void BufferEnd(bool select);
  void SelectAll();

  // Editing; each returns true when the buffer changed. Read-only refuses all.
  bool TypeHexDigit(int value);
  bool TypeCharacter(std::uint8_t character);
  bool DeleteForward();
  bool DeleteBackward();
  bool Paste(std::string_view hexText);

  // The selection as hex text, bytes separated by blanks; empty without one.
  std::string CopyText() const;

  // Puts the cursor back inside the buffer after a change made around it.
  void Clamp();

 private:
  bool EraseSelection();

  ByteBuffer& buffer_;
  std::size_t position_ = 0;
  std::size_t anchor_ = 0;
  int nibble_ = 0;
  EditorArea area_ = EditorArea::kHex;
};

// The bytes of hex text: digit pairs, separated or not by blanks, tabs, line
// ends, commas, colons or hyphens. False for any other character or an
// unpaired digit.
bool ParseHexText(std::string_view text, std::string& bytes);
