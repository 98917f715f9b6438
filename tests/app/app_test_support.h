#pragma once
// Helpers of the bench application's tests: one application object per test
// process, a recorder in place of message boxes and file dialogs, key presses
// sent to real widgets, and the input files kept under data/.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "application.h"
#include "widgets/ui_seams.h"

// The program's own application object, so an exception that escapes a
// handler is shown in its box and the loop goes on, as in the program.
inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "app_test";
  static char* argv[] = {name, nullptr};
  // Tests never need a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* application = new TApplication(argc, argv);
  return *application;
}

// Base of fixtures that hold widgets as members: the application comes first.
class QtTest : public ::testing::Test {
 protected:
  QtTest() { TestApplication(); }
};

// Records every message box and question text, answers questions from a
// queue (empty: "No") and file dialogs from another (nullopt: the user
// cancelled). Installed for its lifetime.
class UiRecorder final : public UiSeams {
 public:
  UiRecorder() { InstallUiSeams(this); }
  ~UiRecorder() override { InstallUiSeams(nullptr); }

  void ShowMessage(const QString& text) override {
    messages << text;
    if (onMessage) onMessage(text);
  }
  bool AskYesNo(const QString& text) override {
    questions << text;
    if (replies.empty()) return false;
    const bool yes = replies.front();
    replies.pop_front();
    return yes;
  }
  std::optional<QString> RunFileDialog(QWidget*, const FileDialogRequest& request) override {
    dialogs.push_back(request);
    if (answers.empty()) return std::nullopt;
    const bool chosen = answers.front().has_value();
    const QString name = chosen ? *answers.front() : QString();
    answers.pop_front();
    if (!chosen) return std::nullopt;
    return name;
  }

  QStringList messages;
  QStringList questions;
  std::deque<bool> replies;  // answers to the questions, true for "Yes"
  std::deque<FileDialogRequest> dialogs;
  std::deque<std::optional<QString>> answers;
  std::function<void(const QString&)> onMessage;  // runs inside the "modal" box
};

// A key press and release as the keyboard delivers them.
inline void PressKey(QWidget* widget, int key, const QString& text = QString(),
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(widget, &release);
}

// Types each character of `text` as one key.
inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar character : text) {
    const QChar upper = character.toUpper();
    const int key = upper.unicode() < 0x80 ? int(upper.unicode()) : int(Qt::Key_unknown);
    PressKey(widget, key, QString(character));
  }
}

// The path of an input file kept beside the tests in data/.
inline std::string DataFile(const std::string& name) {
  const std::string here = __FILE__;
  return here.substr(0, here.rfind('/')) + "/data/" + name;
}

// Runs the event loop until `condition` holds or `seconds` have passed.
inline bool WaitFor(const std::function<bool()>& condition, int seconds = 10) {
  QDeadlineTimer deadline(seconds * 1000);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}
