#pragma once
// TProgressBar: a progress bar that keeps the position it was given, also one
// above Max (shown as a full bar) or below 0 (shown empty), and shows no text.

#include <QProgressBar>

class TProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit TProgressBar(QWidget* owner = nullptr);

  int Max() const { return maximum(); }
  void SetMax(int max);
  int Position() const { return position_; }
  void SetPosition(int position);

 private:
  int position_ = 0;
};
