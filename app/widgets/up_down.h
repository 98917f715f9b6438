#pragma once
// TUpDown: a pair of arrow buttons that steps a position between Min and Max
// (stopping at either end). OnClick runs after each step, also for the steps
// of a held arrow; OnMouseUp runs once when the mouse button is released.

#include <QTimer>
#include <QWidget>
#include <functional>

class TUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit TUpDown(QWidget* owner = nullptr);

  int Min = 0;
  int Max = 100;
  int Increment = 1;
  int Position() const { return position_; }
  void SetPosition(int position);

  std::function<void(bool up)> OnClick;
  std::function<void()> OnMouseUp;

  // One step as a click on an arrow makes it.
  void Step(bool up);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Repeat();

  int position_ = 0;
  int pressed_ = 0;  // 1 up arrow held, -1 down arrow held, 0 none
  QTimer repeat_;
};
