/*
 * Forwards activated and textEdited, which Qt emits for user actions alone, to OnChange, so
 * changes made by code don't reach it. The blockers also hide those changes from other listeners.
 */
#include "widgets/combo_box.h"

#include <QLineEdit>
#include <QSignalBlocker>

TComboBox::TComboBox(QWidget* owner, bool editable) : QComboBox(owner) {
  setEditable(editable);
  setMaxVisibleItems(16);
  connect(this, &QComboBox::activated, this, [this] {
    if (OnChange) OnChange();
  });
  if (editable) {
    setInsertPolicy(QComboBox::NoInsert);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
      if (currentIndex() >= 0 && text != itemText(currentIndex())) {
        const int cursor = lineEdit()->cursorPosition();
        {
          const QSignalBlocker blocker(this);
          // Clearing the index empties the field, so the typed text is put back; that moves the
          // cursor, hence the saved position.
          setCurrentIndex(-1);
          setEditText(text);
        }
        lineEdit()->setCursorPosition(cursor);
      }
      if (OnChange) OnChange();
    });
  }
}

void TComboBox::SetItemIndex(int index) {
  const QSignalBlocker blocker(this);
  setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

void TComboBox::SetText(const QString& text) {
  const QSignalBlocker blocker(this);
  setCurrentIndex(-1);
  if (isEditable()) setEditText(text);
}
