#include "editor_cursor.h"

#include <algorithm>

#include "byte_buffer.h"
#include "text/text_helpers.h"

namespace {

constexpr std::size_t kRow = EditorLayout::kBytesPerRow;

}  // namespace

bool ParseHexText(std::string_view text, std::string& bytes) {
  bytes.clear();
  int pending = -1;
  for (char c : text) {
    const int value = HexDigitValue(static_cast<unsigned char>(c));
    if (value >= 0) {
      if (pending < 0) {
        pending = value;
      } else {
        bytes.push_back(char(pending << 4 | value));
        pending = -1;
      }
      continue;
    }
    const bool separator =
        c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ':' || c == '-';
    if (!separator || pending >= 0) return false;
  }
  return pending < 0;
}

void EditorCursor::SetArea(EditorArea area) {
  area_ = area;
  nibble_ = 0;
}

void EditorCursor::MoveTo(std::size_t position, bool select, int nibble) {
  position_ = std::min(position, buffer_.Size());
  nibble_ = (area_ == EditorArea::kHex && position_ < buffer_.Size()) ? nibble : 0;
  if (!select) anchor_ = position_;
}

void EditorCursor::Left(bool select) {
  if (!select && area_ == EditorArea::kHex && nibble_ == 1) {
    nibble_ = 0;
    anchor_ = position_;
    return;
  }
  MoveTo(position_ > 0 ? position_ - 1 : 0, select);
}

void EditorCursor::Right(bool select) {
  if (!select && area_ == EditorArea::kHex && nibble_ == 0 && position_ < buffer_.Size()) {
    nibble_ = 1;
    anchor_ = position_;
    return;
  }
  MoveTo(position_ + 1, select);
}

void EditorCursor::Up(bool select) {
  MoveTo(position_ >= kRow ? position_ - kRow : position_, select, nibble_);
}

void EditorCursor::Down(bool select) {
  if (position_ + kRow <= buffer_.Size())
    MoveTo(position_ + kRow, select, nibble_);
  else if (EditorLayout::RowOf(buffer_.Size()) > EditorLayout::RowOf(position_))
    MoveTo(buffer_.Size(), select);  // the last row is shorter: go to its end
}

void EditorCursor::PageUp(int rows, bool select) {
  const std::size_t step = std::size_t(std::max(1, rows)) * kRow;
  MoveTo(position_ >= step ? position_ - step : position_ % kRow, select, nibble_);
}

void EditorCursor::PageDown(int rows, bool select) {
  const std::size_t step = std::size_t(std::max(1, rows)) * kRow;
  MoveTo(buffer_.Size() - position_ >= step ? position_ + step : buffer_.Size(), select, nibble_);
}

void EditorCursor::RowStart(bool select) { MoveTo(position_ - position_ % kRow, select); }

void EditorCursor::RowEnd(bool select) {
  const std::size_t last = position_ - position_ % kRow + kRow - 1;
  MoveTo(std::min(last, buffer_.Size()), select);
}

void EditorCursor::BufferStart(bool select) { MoveTo(0, select); }

void EditorCursor::BufferEnd(bool select) { MoveTo(buffer_.Size(), select); }

void EditorCursor::SelectAll() {
  anchor_ = 0;
  position_ = buffer_.Size();
  nibble_ = 0;
}

bool EditorCursor::EraseSelection() {
  if (!HasSelection()) return false;
  // Taken before the erase, as it is also where the cursor ends up.
  const std::size_t begin = SelectionBegin();
  buffer_.Erase(begin, SelectionEnd() - begin);
  position_ = anchor_ = begin;
  nibble_ = 0;
  return true;
}

bool EditorCursor::TypeHexDigit(int value) {
  if (ReadOnly || value < 0 || value > 15) return false;
  area_ = EditorArea::kHex;
  const bool replaced = EraseSelection();
  const std::uint8_t digit = std::uint8_t(value);
  if (nibble_ == 0) {
    if (replaced || InsertMode || position_ == buffer_.Size()) {
      const std::uint8_t byte = std::uint8_t(digit << 4);
      buffer_.Insert(position_, &byte, 1);
    } else {
      buffer_.Put(position_, std::uint8_t((buffer_.At(position_) & 0x0F) | digit << 4));
    }
    nibble_ = 1;
  } else {
    buffer_.Put(position_, std::uint8_t((buffer_.At(position_) & 0xF0) | digit));
    ++position_;
    nibble_ = 0;
  }
  anchor_ = position_;
  return true;
}

bool EditorCursor::TypeCharacter(std::uint8_t character) {
  if (ReadOnly) return false;
  area_ = EditorArea::kCharacters;
  const bool replaced = EraseSelection();
  if (replaced || InsertMode || position_ == buffer_.Size())
    buffer_.Insert(position_, &character, 1);
  else
    buffer_.Put(position_, character);
  anchor_ = ++position_;
  nibble_ = 0;
  return true;
}

bool EditorCursor::DeleteForward() {
  if (ReadOnly) return false;
  if (EraseSelection()) return true;
  if (position_ >= buffer_.Size()) return false;
  buffer_.Erase(position_, 1);
  nibble_ = 0;
  anchor_ = position_;
  return true;
}

bool EditorCursor::DeleteBackward() {
  if (ReadOnly) return false;
  if (EraseSelection()) return true;
  if (nibble_ == 1) {
    nibble_ = 0;  // back to the byte's first digit; the byte stays
    // False because no byte changed, although the cursor moved.
    return false;
  }
  if (position_ == 0) return false;
  buffer_.Erase(--position_, 1);
  anchor_ = position_;
  return true;
}

bool EditorCursor::Paste(std::string_view hexText) {
  if (ReadOnly) return false;
  std::string bytes;
  // Parsed before anything is erased, so unusable text leaves the selection and the bytes as they
  // were.
  if (!ParseHexText(hexText, bytes) || bytes.empty()) return false;
  EraseSelection();
  if (nibble_ == 1) {
    ++position_;  // a paste never splits a byte
    nibble_ = 0;
  }
  buffer_.Insert(position_, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  position_ += bytes.size();
  anchor_ = position_;
  return true;
}

std::string EditorCursor::CopyText() const {
  std::string text;
  const std::size_t begin = SelectionBegin();
  const std::size_t end = SelectionEnd();
  text.reserve((end - begin) * 3);
  for (std::size_t i = begin; i < end; ++i) {
    if (i != begin) text.push_back(' ');
    text.push_back(kHexDigits[buffer_.At(i) >> 4]);
    text.push_back(kHexDigits[buffer_.At(i) & 0x0F]);
  }
  return text;
}

void EditorCursor::Clamp() {
  position_ = std::min(position_, buffer_.Size());
  anchor_ = std::min(anchor_, buffer_.Size());
  // Keeps the rule that the end position has no second digit.
  if (position_ == buffer_.Size()) nibble_ = 0;
}
