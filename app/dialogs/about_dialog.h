#pragma once
// TForm1, the About dialog: the version and issue date of the application,
// the library, the adapter's driver and its firmware, asked once when the
// dialog is created; a picture of the adapter and the parts of this system.

#include <QDialog>
#include <QGroupBox>
#include <QLabel>

class TMainForm;

class TForm1 : public QDialog {
  Q_OBJECT
 public:
  // Builds the stored form centred on `owner`, then FormCreate.
  explicit TForm1(TMainForm* owner);
  ~TForm1() override;

  // Fills the table; a row whose query fails keeps its placeholders.
  void FormCreate();

  QGroupBox* GroupBox3;  // the parts of this system
  QGroupBox* Groupbox1;  // the picture
  QLabel* Image1;
  QGroupBox* Groupbox2;  // the version table
  QLabel* StaticText14;  // APP version
  QLabel* StaticText15;  // APP date
  QLabel* StaticText21;  // DLL version
  QLabel* StaticText20;  // DLL date
  QLabel* StaticText19;  // SYS version
  QLabel* StaticText18;  // SYS date
  QLabel* StaticText17;  // MCU version
  QLabel* StaticText16;  // MCU date

  // The version and date labels of table row `row`: 0 APP, 1 DLL, 2 SYS, 3 MCU.
  struct RowLabels {
    QLabel* version;
    QLabel* date;
  };
  RowLabels Row(int row) const;

 private:
  TMainForm* mainForm_;
};
