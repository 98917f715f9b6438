#pragma once
// Start-up of the bench application: the application object, the main
// window, the message loop, and the ending on SIGINT or SIGTERM, which closes
// the main window as the user would.

#include <QApplication>

// The application object: an exception that escapes a handler is shown in a
// message box, and the loop goes on.
class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an exception's message as the application's error box does.
void ShowException(const std::exception* exception);

// The data editor is the application's own widget: there is nothing to
// register, and the step stays as an empty part of start-up.
bool RegisterEditorControl();

// The whole start-up, message loop and exit; returns the program's result.
int RunApplication(int argc, char** argv);
