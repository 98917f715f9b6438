/*
 * Draws two stacked arrow halves and turns left presses on them into clamped position changes. A
 * press steps at once and starts the timer, whose ticks keep stepping until the release stops it.
 * The sign of pressed_ carries the direction between the mouse handlers, the ticks and the
 * painting.
 */
#include "widgets/up_down.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>

namespace {
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 60;
}  // namespace

TUpDown::TUpDown(QWidget* owner) : QWidget(owner) {
  repeat_.callOnTimeout(this, [this] { Repeat(); });
}

void TUpDown::SetPosition(int position) {
  // std::clamp needs Min <= Max. Changing either field leaves position_ as it is until the next
  // call.
  position_ = std::clamp(position, Min, Max);
  update();
}

void TUpDown::Step(bool up) {
  SetPosition(position_ + (up ? Increment : -Increment));
  // Runs even when the clamp left the position unchanged, as for an up step at Max.
  if (OnClick) OnClick(up);
}

void TUpDown::Repeat() {
  // The first tick comes after 400 ms; from then on they follow every 60 ms.
  repeat_.setInterval(kRepeatMs);
  if (pressed_ != 0) Step(pressed_ > 0);
}

void TUpDown::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int half = height() / 2;
  const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
  for (int i = 0; i < 2; ++i) {
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = halves[i];
    if ((i == 0 && pressed_ > 0) || (i == 1 && pressed_ < 0))
      option.state |= QStyle::State_Sunken;
    else
      option.state |= QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
    option.rect = halves[i].adjusted(2, 1, -2, -1);
    style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                           &option, &painter, this);
  }
}

void TUpDown::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = event->position().y() < height() / 2.0 ? 1 : -1;
  Step(pressed_ > 0);
  repeat_.start(kFirstRepeatMs);
}

void TUpDown::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || pressed_ == 0) return;
  repeat_.stop();
  pressed_ = 0;
  update();
  if (OnMouseUp) OnMouseUp();
}
