#pragma once
// TDigitEdit: an edit box that takes typed decimal digits only (control keys
// still work; pasted text is taken as it is, as the readers of these boxes
// expect).

#include <QLineEdit>

class TDigitEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TDigitEdit(QWidget* owner = nullptr) : QLineEdit(owner) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
