/*
 * Swallows a key press whose text starts with a printable character other than 0 to 9; keys
 * without text, control characters and Ctrl or Meta combinations reach QLineEdit.
 */
#include "widgets/digit_edit.h"

#include <QKeyEvent>

void TDigitEdit::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  const bool character = !text.isEmpty() &&
                         !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) &&
                         text.front().unicode() >= 0x20 && text.front().unicode() != 0x7F;
  if (character && !(text.front() >= u'0' && text.front() <= u'9')) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}
