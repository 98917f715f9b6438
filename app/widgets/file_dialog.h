#pragma once
// The form's file dialog components: each keeps its filter, filter index and
// options between runs (a filter set by one caller stays for the next), and
// runs through the UI seam.

#include <QString>

class QWidget;

class TFileDialog {
 public:
  enum class Kind { kOpen, kSave };
  TFileDialog(QWidget* owner, Kind kind) : owner_(owner), kind_(kind) {}

  // Runs the dialog; true with FileName set when the user chose a name.
  bool Execute();

  QString Filter;
  int FilterIndex = 0;
  bool OverwritePrompt = false;  // ask before replacing an existing file (save only)
  QString FileName;              // the chosen name with its path

 private:
  QWidget* owner_;
  Kind kind_;
};
