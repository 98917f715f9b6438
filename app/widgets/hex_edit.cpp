#include "widgets/hex_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QValidator>

#include "text/text_helpers.h"

namespace {

// Turns any text that reaches the box, pasted text included, into upper case.
class UpperCaseValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = input.toUpper();
    return Acceptable;
  }
};

bool IsControlCharacter(char16_t character) { return character < 0x20 || character == 0x7F; }

}  // namespace

char16_t FilterHexKey(char16_t character) {
  if (character < 0x20) return character;
  const int value = HexDigitValue(character);
  return value < 0 ? char16_t{0} : static_cast<char16_t>(kHexDigits[value]);
}

THexEdit::THexEdit(QWidget* owner) : QLineEdit(owner) {}

void THexEdit::SetUpperCase(bool upperCase) {
  setValidator(upperCase ? new UpperCaseValidator(this) : nullptr);
}

void THexEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Keys without a character (arrows, Delete) and control characters (also
  // copy, cut and paste as most keyboards deliver them) reach the box unchanged.
  if (text.isEmpty() || IsControlCharacter(text.front().unicode())) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // Whatever the modifiers: Ctrl+Alt and Meta keys type characters too.
  QString filtered;
  for (QChar character : text) {
    if (char16_t kept = FilterHexKey(character.unicode())) filtered += QChar(kept);
  }
  if (filtered == text) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // The key keeps its code and modifiers, so a shortcut such as Ctrl+Z still
  // acts when it comes with its letter as text; a discarded character goes no further.
  QKeyEvent replaced(event->type(), event->key(), event->modifiers(), filtered,
                     event->isAutoRepeat(), ushort(event->count()));
  QLineEdit::keyPressEvent(&replaced);
  event->setAccepted(filtered.isEmpty() || replaced.isAccepted());
}

void THexEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Characters composed by an input method never reach the text.
  event->accept();
}
