// The data editor's byte buffer, layout and cursor, without any widget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/byte_buffer.h"
#include "editor/editor_cursor.h"
#include "editor/editor_layout.h"
#include "test_bytes.h"

namespace {

// Checks the three parts below the widget, from storage upwards: ByteBuffer holds the bytes,
// EditorLayout turns sizes and pixels into rows and positions, and EditorCursor moves through a
// buffer and edits it. The cursor works on the caller's buffer, so the tests act through the
// cursor and then look at the buffer directly. Code that shrinks the buffer without going through
// the cursor has to call Clamp afterwards. Positions run from 0 up to and including the size,
// because the place behind the last byte is where appending happens.
std::vector<std::uint8_t> Bytes(const ByteBuffer& buffer) {
  return std::vector<std::uint8_t>(buffer.Data(), buffer.Data() + buffer.Size());
}

ByteBuffer BufferOf(std::size_t size) {
  const std::vector<std::uint8_t> bytes = TestBytes(size);
  ByteBuffer buffer;
  buffer.Insert(0, bytes.data(), bytes.size());
  return buffer;
}

TEST(ByteBuffer, InsertsInFrontInTheMiddleAndAtTheEnd) {
  ByteBuffer buffer;
  const std::uint8_t a[] = {1, 2};
  const std::uint8_t b[] = {9};
  const std::uint8_t c[] = {7, 8};
  buffer.Insert(0, a, 2);
  // The content grows from 1 2 to 9 1 2, then 9 1 2 7 8, then 9 9 1 2 7 8, and the last insert
  // puts a 9 at the end.
  buffer.Insert(0, b, 1);              // in front
  buffer.Insert(buffer.Size(), c, 2);  // append
  buffer.Insert(1, b, 1);              // in the middle
  buffer.Insert(100, b, 1);            // past the end appends
  EXPECT_EQ(Bytes(buffer), (std::vector<std::uint8_t>{9, 9, 1, 2, 7, 8, 9}));
}

TEST(ByteBuffer, InsertingItsOwnBytesCopiesThemFirst) {
  ByteBuffer buffer = BufferOf(4);
  // The source points into the buffer being changed. Growing or shifting the storage before the
  // bytes are saved would make the insert read moved or freed memory.
  buffer.Insert(0, buffer.Data(), buffer.Size());
  EXPECT_EQ(Bytes(buffer), (std::vector<std::uint8_t>{0, 1, 2, 3, 0, 1, 2, 3}));
}

TEST(ByteBuffer, EraseAndPutStayInsideTheBuffer) {
  ByteBuffer buffer = BufferOf(5);
  // The count is cut to what is there: bytes 3 and 4 go and three remain. The next erase starts
  // behind the end and removes nothing, which leaves 3 as the append position for Put.
  buffer.Erase(3, 10);
  buffer.Erase(9, 1);
  buffer.Put(0, 0xAA);
  buffer.Put(3, 0xBB);  // the size: appends
  buffer.Put(9, 0xCC);  // beyond: nothing
  EXPECT_EQ(Bytes(buffer), (std::vector<std::uint8_t>{0xAA, 1, 2, 0xBB}));
  buffer.Clear();
  EXPECT_TRUE(buffer.Empty());
}

TEST(EditorLayout, RowsAlwaysHaveRoomForTheEndPosition) {
  EXPECT_EQ(EditorLayout::RowCount(0), 1u);
  EXPECT_EQ(EditorLayout::RowCount(15), 1u);
  // 16 bytes fill row 0 completely, yet position 16 needs a row of its own, so the count is size /
  // 16 + 1.
  EXPECT_EQ(EditorLayout::RowCount(16), 2u);
  EXPECT_EQ(EditorLayout::RowCount(64u << 20), (4u << 20) + 1);
}

TEST(EditorLayout, PaintsOnlyTheVisibleRowsWhateverTheSize) {
  const EditorLayout layout(7, 13);
  std::size_t begin = 0;
  std::size_t end = 0;
  // A height of 130 holds ten rows of 13 pixels. The end is exclusive, so rows 1000 to 1009 are
  // painted.
  layout.PaintedRows(1000, 130, 64u << 20, begin, end);
  EXPECT_EQ(begin, 1000u);
  EXPECT_EQ(end, 1010u);
  // 135 pixels would show ten rows and part of an eleventh, but 20 bytes occupy only rows 0 and 1,
  // so the data limits the range.
  layout.PaintedRows(0, 135, 20, begin, end);  // two rows of data, one partly visible row more
  EXPECT_EQ(begin, 0u);
  EXPECT_EQ(end, 2u);
}

TEST(EditorLayout, HitTestFindsByteDigitAndArea) {
  const EditorLayout layout(7, 13);
  struct Case {
    int x;
    int y;
    std::size_t first;
    std::size_t position;
    int nibble;
    EditorArea area;
  };
  const Case cases[] = {
      {layout.HexX(0), 1, 0, 0, 0, EditorArea::kHex},
      {layout.HexX(0, 1), 1, 0, 0, 1, EditorArea::kHex},
      {layout.HexX(5, 1) + 2, 14, 0, 21, 1, EditorArea::kHex},
      {layout.HexX(5) + 2 * 7, 14, 0, 21, 1, EditorArea::kHex},  // the blank after a byte
      {layout.CharX(3), 27, 0, 35, 0, EditorArea::kCharacters},
      {layout.HexX(2), 0, 2, 34, 0, EditorArea::kHex},        // scrolled by two rows
      {layout.HexX(15), 13 * 9, 0, 40, 0, EditorArea::kHex},  // below the data: the end
      {0, 0, 0, 0, 0, EditorArea::kHex},                      // offset column: row start
  };
  for (const Case& c : cases) {
    const EditorHit hit = layout.HitTest(c.x, c.y, c.first, 40);
    EXPECT_EQ(hit.position, c.position) << "x " << c.x << " y " << c.y;
    EXPECT_EQ(hit.nibble, c.nibble) << "x " << c.x << " y " << c.y;
    EXPECT_EQ(hit.area, c.area) << "x " << c.x << " y " << c.y;
  }
}

class EditorCursorTest : public ::testing::Test {
 protected:
  // Members are initialised in order of declaration, so the buffer must stay above the cursor that
  // is bound to it.
  ByteBuffer buffer = BufferOf(40);
  EditorCursor cursor{buffer};
};

TEST_F(EditorCursorTest, ArrowKeysStepDigitsBytesAndRows) {
  cursor.Right(false);
  EXPECT_EQ(cursor.Position(), 0u);
  EXPECT_EQ(cursor.Nibble(), 1);
  cursor.Right(false);
  EXPECT_EQ(cursor.Position(), 1u);
  EXPECT_EQ(cursor.Nibble(), 0);
  cursor.Down(false);
  EXPECT_EQ(cursor.Position(), 17u);
  cursor.Down(false);
  EXPECT_EQ(cursor.Position(), 33u);
  // 33 + 16 is 49, beyond the end at 40, and there is no row below, so the cursor does not move.
  cursor.Down(false);  // already on the last row
  EXPECT_EQ(cursor.Position(), 33u);
  cursor.MoveTo(24, false);
  cursor.Down(false);  // the last row is short: to the end
  EXPECT_EQ(cursor.Position(), 40u);
  cursor.Up(false);
  EXPECT_EQ(cursor.Position(), 24u);
  cursor.Left(false);
  EXPECT_EQ(cursor.Position(), 23u);
  cursor.RowStart(false);
  EXPECT_EQ(cursor.Position(), 16u);
  // On a full row the end is its last byte, 31; position 32 would already belong to the next row.
  cursor.RowEnd(false);
  EXPECT_EQ(cursor.Position(), 31u);
  cursor.BufferStart(false);
  cursor.Left(false);
  EXPECT_EQ(cursor.Position(), 0u);
  cursor.PageDown(2, false);
  EXPECT_EQ(cursor.Position(), 32u);
  cursor.PageDown(2, false);
  EXPECT_EQ(cursor.Position(), 40u);
  // Two rows are 32 bytes, so paging up from 40 gives 8. Another page would pass the start.
  cursor.PageUp(2, false);
  EXPECT_EQ(cursor.Position(), 8u);
  cursor.PageUp(2, false);
  EXPECT_EQ(cursor.Position(), 8u);  // stays in its column on the first row
}

TEST_F(EditorCursorTest, ShiftSelectsAndCopiesAsHexText) {
  cursor.MoveTo(14, false);
  // Shift moves by whole bytes, so three steps from 14 select 14 up to but not including 17. The
  // range crosses from row 0 to row 1, and the copied text has no line break there.
  cursor.Right(true);
  cursor.Right(true);
  cursor.Right(true);
  EXPECT_TRUE(cursor.HasSelection());
  EXPECT_EQ(cursor.SelectionBegin(), 14u);
  EXPECT_EQ(cursor.SelectionEnd(), 17u);
  EXPECT_EQ(cursor.CopyText(), "0E 0F 10");
  cursor.Right(false);
  EXPECT_FALSE(cursor.HasSelection());
  EXPECT_EQ(cursor.CopyText(), "");
}

TEST_F(EditorCursorTest, HexDigitsOverwriteAndAppendAtTheEnd) {
  cursor.MoveTo(2, false);
  EXPECT_TRUE(cursor.TypeHexDigit(0xA));
  EXPECT_TRUE(cursor.TypeHexDigit(0xB));
  EXPECT_EQ(buffer.At(2), 0xAB);
  EXPECT_EQ(cursor.Position(), 3u);
  EXPECT_EQ(buffer.Size(), 40u);
  cursor.BufferEnd(false);
  // At the end a first digit appends a byte with a zero low half, 0x50. The cursor stays on it, so
  // the next digit completes 0x5C instead of appending again.
  cursor.TypeHexDigit(0x5);
  EXPECT_EQ(buffer.Size(), 41u);
  EXPECT_EQ(buffer.At(40), 0x50);
  cursor.TypeHexDigit(0xC);
  EXPECT_EQ(buffer.At(40), 0x5C);
  EXPECT_EQ(cursor.Position(), 41u);
}

TEST_F(EditorCursorTest, InsertModeInsertsNewBytes) {
  cursor.InsertMode = true;
  cursor.MoveTo(1, false);
  // Only the first digit of a pair inserts. The second fills the low half of the same byte, so the
  // size grows by one and the old byte 1 moves to index 2.
  cursor.TypeHexDigit(0xF);
  cursor.TypeHexDigit(0xE);
  EXPECT_EQ(buffer.Size(), 41u);
  EXPECT_EQ(buffer.At(0), 0x00);
  EXPECT_EQ(buffer.At(1), 0xFE);
  EXPECT_EQ(buffer.At(2), 0x01);
}

TEST_F(EditorCursorTest, CharactersOverwriteInTheCharacterArea) {
  cursor.SetArea(EditorArea::kCharacters);
  cursor.MoveTo(0, false);
  cursor.TypeCharacter('H');
  cursor.TypeCharacter('i');
  EXPECT_EQ(buffer.At(0), 'H');
  EXPECT_EQ(buffer.At(1), 'i');
  EXPECT_EQ(buffer.Size(), 40u);
}

TEST_F(EditorCursorTest, DeleteBackspaceAndTypingOverASelection) {
  cursor.MoveTo(5, false);
  EXPECT_TRUE(cursor.DeleteForward());  // removes byte 5
  EXPECT_EQ(buffer.At(5), 6);
  // Byte 5 is gone already, so removing byte 4 as well brings the old byte 6 down to index 4.
  EXPECT_TRUE(cursor.DeleteBackward());  // removes byte 4
  EXPECT_EQ(cursor.Position(), 4u);
  EXPECT_EQ(buffer.At(4), 6);
  EXPECT_EQ(buffer.Size(), 38u);

  cursor.MoveTo(0, false);
  cursor.MoveTo(3, true);
  // Removing bytes 0 to 2 leaves 35. The digit then inserts although InsertMode is off, because
  // overwriting would also destroy byte 3, which was not selected.
  EXPECT_TRUE(cursor.TypeHexDigit(0x7));  // the selection goes, a new byte comes
  EXPECT_EQ(buffer.Size(), 36u);
  EXPECT_EQ(buffer.At(0), 0x70);
  EXPECT_EQ(buffer.At(1), 3);

  cursor.MoveTo(0, false);
  EXPECT_FALSE(cursor.DeleteBackward());  // nothing before the first byte
  cursor.BufferEnd(false);
  EXPECT_FALSE(cursor.DeleteForward());  // nothing after the last
}

TEST_F(EditorCursorTest, PasteInsertsHexTextAtTheCursor) {
  cursor.MoveTo(1, false);
  EXPECT_TRUE(cursor.Paste("AA bb\r\nCC"));
  EXPECT_EQ(buffer.Size(), 43u);
  EXPECT_EQ(buffer.At(1), 0xAA);
  EXPECT_EQ(buffer.At(3), 0xCC);
  EXPECT_EQ(buffer.At(4), 1);
  EXPECT_EQ(cursor.Position(), 4u);
  // Text that does not parse is refused as a whole, so a paste never leaves part of its bytes
  // behind.
  EXPECT_FALSE(cursor.Paste("not hex"));
  EXPECT_EQ(buffer.Size(), 43u);
}

TEST_F(EditorCursorTest, ReadOnlyRefusesEveryChangeButMoves) {
  cursor.ReadOnly = true;
  EXPECT_FALSE(cursor.TypeHexDigit(1));
  EXPECT_FALSE(cursor.TypeCharacter('x'));
  EXPECT_FALSE(cursor.DeleteForward());
  EXPECT_FALSE(cursor.DeleteBackward());
  EXPECT_FALSE(cursor.Paste("01"));
  EXPECT_EQ(Bytes(buffer), Bytes(BufferOf(40)));
  cursor.Down(false);
  EXPECT_EQ(cursor.Position(), 16u);
}

TEST_F(EditorCursorTest, ClampFollowsAShrunkenBuffer) {
  cursor.MoveTo(30, false);
  cursor.MoveTo(39, true);
  // The erase leaves 10 bytes while the cursor is at 39 and the selection starts at 30. Clamp
  // pulls both to 10, which makes the selection empty.
  buffer.Erase(10, 40);
  cursor.Clamp();
  EXPECT_EQ(cursor.Position(), 10u);
  EXPECT_FALSE(cursor.HasSelection());
}

TEST(ParseHexText, PairsDigitsAcrossSeparators) {
  struct Case {
    const char* text;
    bool ok;
    std::string bytes;
  };
  // Separators may stand between pairs but not inside one, so "0 1" fails. An odd digit count and
  // the x of a 0x prefix fail too, while empty text is valid and gives no bytes.
  const Case cases[] = {
      {"", true, ""},
      {"0A1b", true, "\x0A\x1B"},
      {"01 02,03:04-05\t06\n", true, "\x01\x02\x03\x04\x05\x06"},
      {"0 1", false, ""},
      {"ABC", false, ""},
      {"0x12", false, ""},
  };
  for (const Case& c : cases) {
    std::string bytes;
    EXPECT_EQ(ParseHexText(c.text, bytes), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

}  // namespace
