// TTessarel: the four operations the pages use, and the editor as a user
// drives it with keys and the clipboard.
#include "editor/data_editor.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QImage>
#include <QScrollBar>
#include <vector>

#include "app_test_support.h"
#include "test_bytes.h"

namespace {

// Feeds bytes to the editor through InsertBuf, Clear, simulated key presses and the clipboard,
// then compares its whole content with an expected list. The fixture builds and shows a new editor
// for each test, so no bytes or cursor position carry over. Contents copies the bytes out, which
// keeps a comparison independent of what the editor later does to its storage. The clipboard
// belongs to the application rather than to the editor, so tests fill it themselves before they
// read it.
std::vector<std::uint8_t> Contents(TTessarel& editor) {
  const std::uint8_t* data = editor.GetBuf();
  return std::vector<std::uint8_t>(data, data + editor.GetBufSize());
}

class DataEditorTest : public QtTest {
 protected:
  void SetUp() override {
    TestApplication();
    // The fixed size gives the viewport a known height, from which the last test works out how
    // many rows are visible.
    editor.resize(550, 184);
    editor.show();
  }
  TTessarel editor;
};

TEST_F(DataEditorTest, InsertBufAppendsAtTheSizeAndPrependsAtZero) {
  const std::uint8_t first[] = {1, 2, 3};
  const std::uint8_t second[] = {4, 5};
  const std::uint8_t front[] = {9};
  EXPECT_EQ(editor.GetBufSize(), 0u);
  editor.InsertBuf(editor.GetBufSize(), first, 3);
  // The size is read again for this call: it was 0 for the first insert and is 3 here, so 4 and 5
  // land behind 1, 2, 3.
  editor.InsertBuf(editor.GetBufSize(), second, 2);
  editor.InsertBuf(0, front, 1);
  EXPECT_EQ(Contents(editor), (std::vector<std::uint8_t>{9, 1, 2, 3, 4, 5}));
  editor.InsertBuf(2, front, 1);
  editor.InsertBuf(1000, front, 1);  // past the end: appended
  EXPECT_EQ(Contents(editor), (std::vector<std::uint8_t>{9, 1, 9, 2, 3, 4, 5, 9}));
}

TEST_F(DataEditorTest, InsertBufOfNothingChangesNothing) {
  const std::uint8_t bytes[] = {1};
  // A zero count, a negative count and a null source must each leave the size at 0.
  editor.InsertBuf(0, bytes, 0);
  editor.InsertBuf(0, bytes, -5);
  editor.InsertBuf(0, nullptr, 1);
  EXPECT_EQ(editor.GetBufSize(), 0u);
}

TEST_F(DataEditorTest, GetBufIsTheEditorsOwnContiguousBuffer) {
  const std::vector<std::uint8_t> bytes = TestBytes(100000, 0, 7);
  for (std::size_t offset = 0; offset < bytes.size(); offset += 4096)
    editor.InsertBuf(editor.GetBufSize(), bytes.data() + offset,
                     std::int32_t(std::min<std::size_t>(4096, bytes.size() - offset)));
  EXPECT_EQ(editor.GetBufSize(), bytes.size());
  EXPECT_EQ(Contents(editor), bytes);
  EXPECT_EQ(editor.GetBuf(), editor.Buffer().Data());
}

TEST_F(DataEditorTest, ClearEmptiesTheBuffer) {
  const std::uint8_t bytes[] = {1, 2, 3};
  editor.InsertBuf(0, bytes, 3);
  editor.Clear();
  EXPECT_EQ(editor.GetBufSize(), 0u);
  editor.InsertBuf(editor.GetBufSize(), bytes, 1);
  EXPECT_EQ(Contents(editor), (std::vector<std::uint8_t>{1}));
}

TEST_F(DataEditorTest, WriteEditorTakesTypedHexDigitsAndDeletes) {
  // The five digits pair up as A1, F0 and a lone 3, which goes into the high half and gives 0x30.
  TypeText(&editor, QStringLiteral("a1F0x3"));  // x is no digit
  EXPECT_EQ(Contents(editor), (std::vector<std::uint8_t>{0xA1, 0xF0, 0x30}));
  PressKey(&editor, Qt::Key_Home);
  TypeText(&editor, QStringLiteral("bb"));  // overwrites the first byte
  // Two typed digits complete byte 0 and move the cursor to byte 1, so Delete takes 0xF0.
  PressKey(&editor, Qt::Key_Delete);        // removes the second
  EXPECT_EQ(Contents(editor), (std::vector<std::uint8_t>{0xBB, 0x30}));
  PressKey(&editor, Qt::Key_End);
  PressKey(&editor, Qt::Key_Backspace);
  EXPECT_EQ(Contents(editor), (std::vector<std::uint8_t>{0xBB}));
}

TEST_F(DataEditorTest, ReadOnlyEditorRefusesTypingButSelectsAndCopies) {
  const std::uint8_t bytes[] = {0x12, 0x34, 0x56};
  editor.InsertBuf(0, bytes, 3);
  editor.SetReadOnly(true);
  TypeText(&editor, QStringLiteral("ff"));
  PressKey(&editor, Qt::Key_Delete);
  EXPECT_EQ(Contents(editor), (std::vector<std::uint8_t>{0x12, 0x34, 0x56}));
  PressKey(&editor, Qt::Key_A, QString(QChar(0x01)), Qt::ControlModifier);  // select all
  PressKey(&editor, Qt::Key_C, QString(QChar(0x03)), Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("12 34 56"));
}

TEST_F(DataEditorTest, PasteInsertsHexTextAndCopyGivesItBack) {
  QApplication::clipboard()->setText(QStringLiteral("DE AD be ef"));
  PressKey(&editor, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
  EXPECT_EQ(Contents(editor), (std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  PressKey(&editor, Qt::Key_Home);
  // With Shift, Right extends the selection by a whole byte instead of one digit, so two presses
  // select DE AD.
  PressKey(&editor, Qt::Key_Right, QString(), Qt::ShiftModifier);
  PressKey(&editor, Qt::Key_Right, QString(), Qt::ShiftModifier);
  PressKey(&editor, Qt::Key_X, QString(QChar(0x18)), Qt::ControlModifier);  // cut
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("DE AD"));
  EXPECT_EQ(Contents(editor), (std::vector<std::uint8_t>{0xBE, 0xEF}));
}

TEST_F(DataEditorTest, KeepsTheCursorRowInViewWhenMovingThroughALargeBuffer) {
  // 1 MiB fills 65536 rows of 16 bytes, so the end position lies on row 65536, one past the last
  // row with data, and the view must scroll to it.
  std::vector<std::uint8_t> bytes(1 << 20, 0x5A);
  editor.InsertBuf(0, bytes.data(), std::int32_t(bytes.size()));
  PressKey(&editor, Qt::Key_End, QString(), Qt::ControlModifier);
  const std::size_t cursorRow = EditorLayout::RowOf(editor.Cursor().Position());
  const std::size_t visible = std::size_t(editor.Layout().VisibleRows(editor.viewport()->height()));
  EXPECT_EQ(editor.Cursor().Position(), bytes.size());
  EXPECT_GE(cursorRow, editor.FirstRow());
  EXPECT_LT(cursorRow, editor.FirstRow() + visible);
  const QImage shown = editor.grab().toImage();  // paints the rows around the end
  EXPECT_FALSE(shown.isNull());
}

}  // namespace
