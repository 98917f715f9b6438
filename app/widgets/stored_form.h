#pragma once
// The stored look shared by the main window and the dialogs: a fixed client
// area with a dialog border and the forms' Tahoma 8-point text, and each
// component at its stored place.

#include <QString>
#include <QWidget>

// The stored heights of one-line components: edits, lists, check and radio
// boxes; and buttons.
inline constexpr int kRowHeight = 21;
inline constexpr int kButtonHeight = 25;

// Gives `form` its object name, fixed client size, border and font;
// `extraFlags` adds to the border's buttons (the main window's minimize).
void SetUpStoredForm(QWidget* form, const char* name, int width, int height,
                     Qt::WindowFlags extraFlags = {});

// Names `widget` (null: leaves it unnamed), puts it at its stored place and returns it.
template <class Widget>
Widget* PlaceAt(Widget* widget, const char* name, int x, int y, int width, int height) {
  if (name) widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(x, y, width, height);
  return widget;
}
