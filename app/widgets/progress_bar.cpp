#include "widgets/progress_bar.h"

#include <algorithm>

namespace {
constexpr int kDefaultMax = 100;
}  // namespace

TProgressBar::TProgressBar(QWidget* owner) : QProgressBar(owner) {
  setTextVisible(false);
  setRange(0, kDefaultMax);
  setValue(0);
}

void TProgressBar::SetMax(int max) {
  setRange(0, std::max(max, 0));
  // Redraws from the kept position: 150 shows as 100 under a maximum of 100, and as 150 once the
  // maximum is 200.
  SetPosition(position_);
}

void TProgressBar::SetPosition(int position) {
  position_ = position;
  setValue(std::clamp(position, 0, maximum()));
}
