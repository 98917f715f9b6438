#pragma once
// Driving a modal dialog from a test: the dialog's own event loop runs a
// queued callback that looks at the dialog and closes it, so the handler that
// showed it returns.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

struct ModalRun {
  bool shown = false;    // a modal dialog of the type was shown
  bool deleted = false;  // and was gone once the handler returned
};

// Runs `open`. When it shows a modal Dialog, `inspect` sees it from inside its
// event loop and the dialog is then closed.
template <class Dialog>
ModalRun RunModal(const std::function<void()>& open, const std::function<void(Dialog&)>& inspect) {
  ModalRun run;
  QPointer<Dialog> dialog;
  QTimer look;
  look.setSingleShot(true);
  QObject::connect(&look, &QTimer::timeout, [&] {
    dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    run.shown = true;
    if (inspect) inspect(*dialog);
    dialog->reject();
  });
  look.start(0);
  open();
  look.stop();  // nothing was shown: the look never runs
  run.deleted = run.shown && dialog.isNull();
  return run;
}
