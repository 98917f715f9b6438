#pragma once
// While an InputBlock lives, the application takes no user input: mouse,
// keyboard, wheel and touch events are dropped, not kept for later, so
// nothing the user did during a long synchronous run acts after it. Pump()
// lets the windows redraw (and posted notices and timers run) meanwhile.

#include <QObject>

class InputBlock final : public QObject {
 public:
  InputBlock();
  ~InputBlock() override;
  InputBlock(const InputBlock&) = delete;
  InputBlock& operator=(const InputBlock&) = delete;

  // Handles the events waiting now, without user input.
  void Pump();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
