#pragma once
// The application's only ways to ask the user something: message boxes,
// yes-or-no questions and file dialogs. Every box goes through the installed seam, so tests can
// record the texts and answer the dialogs; the default shows real modal Qt dialogs, which run a
// nested event loop as a modal box does.

#include <QString>
#include <optional>

class QWidget;

struct FileDialogRequest {
  enum class Kind { kOpen, kSave };
  Kind kind = Kind::kOpen;
  QString filter;       // "description|pattern|description|pattern..."
  int filterIndex = 0;  // 0 or 1: the first filter; n: the n-th
  bool overwritePrompt = false;
  QString fileName;  // the name offered at start
};

class UiSeams {
 public:
  virtual ~UiSeams() = default;
  // A modal box with the text and an OK button; returns when it is closed.
  virtual void ShowMessage(const QString& text) = 0;
  // A modal question with "Yes" and "No" buttons; true for "Yes".
  virtual bool AskYesNo(const QString& text) = 0;
  // The chosen file name with its path, or nullopt when cancelled.
  virtual std::optional<QString> RunFileDialog(QWidget* parent,
                                               const FileDialogRequest& request) = 0;
};

// The seam in use: the installed one, else the default modal dialogs.
UiSeams& CurrentUiSeams();
// Installs `seams` (not owned); null puts the default back.
void InstallUiSeams(UiSeams* seams);

// Shows `text` in a modal message box through the current seam.
void ShowMessage(const QString& text);
