/*
 * Filters events at the application object, ahead of their receivers, from construction to
 * destruction.
 */
#include "widgets/input_block.h"

#include <QCoreApplication>
#include <QEvent>

InputBlock::InputBlock() { QCoreApplication::instance()->installEventFilter(this); }

InputBlock::~InputBlock() { QCoreApplication::instance()->removeEventFilter(this); }

void InputBlock::Pump() { QCoreApplication::processEvents(); }

bool InputBlock::eventFilter(QObject*, QEvent* event) {
  // True drops the event; Shortcut is tested separately because isInputEvent does not cover it.
  return event->isInputEvent() || event->type() == QEvent::Shortcut;
}
