#pragma once
// The stored look shared by the application's dialogs: a fixed client area
// with a dialog border and the forms' Tahoma 8-point text.

#include <QString>
#include <QWidget>

// Gives `dialog` its object name, fixed client size, border and font.
void SetUpDialogForm(QWidget* dialog, const char* name, int width, int height);

// Names `widget` (null: leaves it unnamed), puts it at its stored place and returns it.
template <class Widget>
Widget* PlaceAt(Widget* widget, const char* name, int x, int y, int width, int height) {
  if (name) widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, width, height);
  return widget;
}
