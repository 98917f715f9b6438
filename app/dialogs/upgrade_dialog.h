#pragma once
// TForm2, the firmware upgrade dialog: the path of an image file, "Browse"
// to choose it, and "Upgrade" to send it to the adapter's firmware loader
// with a progress bar. While a run is under way the dialog keeps drawing
// but takes no input and cannot be closed.

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <cstdint>
#include <memory>

#include "widgets/file_dialog.h"
#include "widgets/progress_bar.h"

class TForm2 : public QDialog {
  Q_OBJECT
 public:
  // Builds the stored form for the device `deviceIndex`, then FormCreate.
  TForm2(QWidget* owner, std::uint8_t deviceIndex);
  ~TForm2() override;

  void FormCreate();    // the caption from the adapter's serial number
  void Button1Click();  // "Browse"
  void Button2Click();  // "Upgrade"

  std::uint8_t deviceIndex;

  QLineEdit* Edit1;
  QPushButton* Button1;
  TProgressBar* ProgressBar1;
  QPushButton* Button2;
  std::unique_ptr<TFileDialog> OpenDialog1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool running_ = false;
};
