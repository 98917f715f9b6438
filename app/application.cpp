/*
 * Runs the program from start-up to exit and turns escaping exceptions into message boxes.
 * RunApplication builds the application object, then the main window, then the signal watch, and
 * enters the event loop. During the loop, notify catches what a handler throws; outside it, the
 * catch blocks of RunApplication do, and both report through ShowException. The signal handler and
 * the loop share only the pipe.
 */
#include "application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QScreen>
#include <QSocketNotifier>
#include <csignal>
#include <exception>
#include <memory>
#include <new>

#include "main_form.h"
#include "widgets/ui_seams.h"

namespace {

// Self-pipe: the signal handler only writes a byte; the loop reads it and
// closes the main window.
int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

// The handlers go in last, once the pipe and its notifier exist, so a signal cannot write to an
// unopened descriptor. If the pipe fails, null is returned and both signals keep their previous
// action.
std::unique_ptr<QSocketNotifier> WatchTerminationSignals(TMainForm* form) {
  if (pipe(signalPipe) != 0) return nullptr;
  for (int fd : signalPipe) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // Non-blocking on both ends: the handler cannot hang on a full pipe, and the draining loop
    // ends once the pipe is empty.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  auto notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, form, [form] {
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    form->close();
  });
  struct sigaction action = {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  return notifier;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("plovixtool"));
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& exception) {
    ShowException(&exception);
  } catch (...) {
    ShowException(nullptr);
  }
  return true;
}

void ShowException(const std::exception* exception) {
  if (exception == nullptr)
    ShowMessage(QString());
  else if (dynamic_cast<const std::bad_alloc*>(exception))
    ShowMessage(QStringLiteral("Out of memory"));
  else
    ShowMessage(QString::fromLocal8Bit(exception->what()));
}

bool RegisterEditorControl() { return true; }

int RunApplication(int argc, char** argv) {
  std::unique_ptr<TApplication> application;
  try {
    application = std::make_unique<TApplication>(argc, argv);
    RegisterEditorControl();
    auto form = std::make_unique<TMainForm>();
    form->FormCreate();
    // Declared after the form, so it is destroyed before it.
    const std::unique_ptr<QSocketNotifier> terminationWatch = WatchTerminationSignals(form.get());
    if (const QScreen* screen = form->screen())
      form->move(screen->availableGeometry().center() - form->rect().center());
    form->show();
    TApplication::exec();
  } catch (const std::exception& exception) {
    // A message box needs a live application object, so a failure while constructing it ends
    // silently.
    if (application) ShowException(&exception);
  } catch (...) {
    if (application) ShowException(nullptr);
  }
  return 0;
}
