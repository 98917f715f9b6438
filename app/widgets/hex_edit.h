#pragma once
// THexEdit: a one-line box for hexadecimal text. Typed characters pass only
// as hexadecimal digits (a-f become A-F) or as control keys; everything else
// typed, and everything an input method delivers, is discarded. Pasted text
// is taken unfiltered. With UpperCase set, the box's whole text is upper case.

#include <QLineEdit>

// What KeyPress makes of a typed character: the character to insert, the
// control character unchanged, or 0 to discard it.
char16_t FilterHexKey(char16_t character);

class THexEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit THexEdit(QWidget* owner = nullptr);

  void SetUpperCase(bool upperCase);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
};
