// THexEdit: the typed-key filter, upper case, input methods and pasting.
#include "widgets/hex_edit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QInputMethodEvent>
#include <string>
#include <vector>

#include "app_test_support.h"

namespace {

// Feeds a THexEdit with key presses, an input-method commit and the clipboard, and calls
// FilterHexKey directly with single characters. The fixture's box converts to upper case and takes
// at most 16 characters; one test lowers that limit. Typed characters pass the filter one by one,
// while pasted text skips it and is only upper-cased. Control characters have to pass the filter,
// because the editing shortcuts arrive as such keys.
class HexEditTest : public QtTest {
 protected:
  void SetUp() override {
    TestApplication();
    edit.SetUpperCase(true);
    edit.setMaxLength(16);
  }
  THexEdit edit;
};

TEST(HexKeyFilter, KeepsDigitsAndControlsUpperCasesLettersDiscardsTheRest) {
  struct Case {
    char16_t typed;
    char16_t kept;
  };
  // A kept value of 0 means the key is discarded. The cases include the neighbours of the valid
  // ranges, '@' before 'A' and 'G' after 'F', and control codes such as 0x08 for Backspace and
  // 0x16 for Ctrl+V.
  const Case cases[] = {
      {u'0', u'0'}, {u'9', u'9'}, {u'A', u'A'}, {u'F', u'F'}, {u'a', u'A'},
      {u'f', u'F'}, {u'g', 0},    {u'G', 0},    {u'x', 0},    {u' ', 0},
      {u'-', 0},    {u'@', 0},    {0x08, 0x08}, {0x0D, 0x0D}, {0x16, 0x16},
      {0x03, 0x03}, {0xFF21, 0},  {0x00E4, 0},  {0x80, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FilterHexKey(c.typed), c.kept) << "typed U+" << std::hex << int(c.typed);
}

TEST_F(HexEditTest, TypedDigitsAreKeptAndLettersUpperCased) {
  TypeText(&edit, QStringLiteral("a1f"));
  EXPECT_EQ(edit.text(), QStringLiteral("A1F"));
}

TEST_F(HexEditTest, TypedNonHexCharactersAddNothing) {
  TypeText(&edit, QStringLiteral("0gGx -z9"));
  EXPECT_EQ(edit.text(), QStringLiteral("09"));
}

TEST_F(HexEditTest, CharactersAboveAsciiAreDiscarded) {
  PressKey(&edit, Qt::Key_unknown, QString(QChar(0xFF21)));  // full-width A
  PressKey(&edit, Qt::Key_unknown, QString(QChar(0x00E9)));
  EXPECT_EQ(edit.text(), QString());
}

TEST_F(HexEditTest, BackspaceAndCursorKeysStillWork) {
  TypeText(&edit, QStringLiteral("ABC"));
  PressKey(&edit, Qt::Key_Backspace, QStringLiteral("\b"));
  EXPECT_EQ(edit.text(), QStringLiteral("AB"));
  // Left puts the cursor between A and B, so Delete removes the B. The key carries 0x7F, which is
  // no hex digit but must still work.
  PressKey(&edit, Qt::Key_Left);
  PressKey(&edit, Qt::Key_Delete, QString(QChar(0x7F)));
  EXPECT_EQ(edit.text(), QStringLiteral("A"));
}

TEST_F(HexEditTest, PastedTextIsTakenUnfiltered) {
  QApplication::clipboard()->setText(QStringLiteral("12 x-y"));
  // Ctrl+V reaches the box as the character 0x16. The text then goes in whole: space, x and dash
  // stay, and x becomes X.
  PressKey(&edit, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
  EXPECT_EQ(edit.text(), QStringLiteral("12 X-Y"));
}

TEST_F(HexEditTest, CopyAndCutKeysReachTheBox) {
  TypeText(&edit, QStringLiteral("ab"));
  // Ctrl+A must select the text first, or the copy and the cut would have nothing to act on.
  PressKey(&edit, Qt::Key_A, QString(QChar(0x01)), Qt::ControlModifier);
  PressKey(&edit, Qt::Key_C, QString(QChar(0x03)), Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("AB"));
  PressKey(&edit, Qt::Key_X, QString(QChar(0x18)), Qt::ControlModifier);
  EXPECT_EQ(edit.text(), QString());
}

// Many keyboards type characters with Ctrl+Alt (AltGr) or Meta: their text is
// filtered like any other.
TEST_F(HexEditTest, CharactersTypedWithModifiersAreFiltered) {
  struct Case {
    int key;
    QString text;
    Qt::KeyboardModifiers modifiers;
    QString kept;  // what the key adds to "12"
  };
  const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
  const Case cases[] = {
      {Qt::Key_Q, QStringLiteral("@"), ctrlAlt, QString()},
      {Qt::Key_E, QString(QChar(0x20AC)), ctrlAlt, QString()},  // the euro sign
      {Qt::Key_7, QStringLiteral("{"), ctrlAlt, QString()},
      {Qt::Key_X, QStringLiteral("x"), Qt::MetaModifier, QString()},
      {Qt::Key_G, QStringLiteral("g"), Qt::MetaModifier | Qt::ShiftModifier, QString()},
      {Qt::Key_B, QStringLiteral("b"), ctrlAlt, QStringLiteral("B")},
      {Qt::Key_E, QStringLiteral("e"), Qt::MetaModifier, QStringLiteral("E")},
      {Qt::Key_1, QStringLiteral("1"), Qt::AltModifier, QStringLiteral("1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    edit.setText(QStringLiteral("12"));
    PressKey(&edit, c.key, c.text, c.modifiers);
    EXPECT_EQ(edit.text(), QStringLiteral("12") + c.kept);
  }
}

// The box's shortcuts act whether the keyboard gives their keys a control
// character or the letter as text.
TEST_F(HexEditTest, ShortcutsKeepWorking) {
  struct Key {
    int key;
    char letter;
  };
  struct Case {
    const char* what;
    std::vector<Key> keys;  // each with Ctrl, after "abc" was typed
    QString text;
    QString clipboard;
  };
  const Case cases[] = {
      {"select all, copy", {{Qt::Key_A, 'a'}, {Qt::Key_C, 'c'}}, "ABC", "ABC"},
      {"select all, cut", {{Qt::Key_A, 'a'}, {Qt::Key_X, 'x'}}, "", "ABC"},
      {"paste", {{Qt::Key_V, 'v'}}, "ABC1 X", "1 x"},
      {"undo", {{Qt::Key_Z, 'z'}}, "", "1 x"},
  };
  for (const bool asLetter : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (asLetter ? ", letters" : ", control characters"));
      edit.setText(QString());
      QApplication::clipboard()->setText(QStringLiteral("1 x"));
      TypeText(&edit, QStringLiteral("abc"));
      for (const Key& key : c.keys) {
        const QChar text = asLetter ? QChar(key.letter) : QChar(key.letter - 'a' + 1);
        PressKey(&edit, key.key, QString(text), Qt::ControlModifier);
      }
      EXPECT_EQ(edit.text(), c.text);
      EXPECT_EQ(QApplication::clipboard()->text(), c.clipboard);
    }
  }
}

TEST_F(HexEditTest, InputMethodCharactersAreDiscarded) {
  QInputMethodEvent commit;
  // Both letters are valid hex digits, so they are dropped for the way they arrive, not for their
  // value.
  commit.setCommitString(QStringLiteral("ab"));
  QApplication::sendEvent(&edit, &commit);
  EXPECT_EQ(edit.text(), QString());
}

TEST_F(HexEditTest, LengthLimitHolds) {
  edit.setMaxLength(2);
  TypeText(&edit, QStringLiteral("abc"));
  EXPECT_EQ(edit.text(), QStringLiteral("AB"));
}

}  // namespace
