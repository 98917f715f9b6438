#pragma once
// TForm3: the modal dialog "SPI Flash configuration", in which the user sets
// the flash programmer's sizes, opcodes and options. It edits the window's
// TFlashConfig in place, and only when "Ok" accepts the entries.

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QString>
#include <cstdint>

#include "function_config.h"
#include "widgets/digit_edit.h"
#include "widgets/hex_edit.h"

// The value of hexadecimal text: each character, to the text's end, is a
// digit ('0'-'9', 'A'-'F', 'a'-'f'); any other character counts as 0.
// Wraps modulo 2^32.
std::uint32_t HexTextToInt(const QString& text);

class TForm3 : public QDialog {
  Q_OBJECT
 public:
  // Builds the stored form over `owner`, centred on it, and fills it from
  // `flashConfig` (not owned; it must outlive the dialog).
  TForm3(QWidget* owner, TFlashConfig* flashConfig);

  void FormCreate();
  void Button2Click();  // "Ok"
  void Button1Click();  // "Cancel"

  TFlashConfig* flashConfig;

  QGroupBox* GroupBox1;  // "Flash Commnad"
  QGroupBox* GroupBox2;  // "Flash Operation"
  THexEdit* HexEdit2;    // "Chip Erase"
  THexEdit* HexEdit3;    // "Sector Erase"
  THexEdit* HexEdit4;    // "Enable Write"
  THexEdit* HexEdit6;    // "Disable Write"
  THexEdit* HexEdit10;   // "Page Pragrom"
  THexEdit* HexEdit9;    // "Read"
  THexEdit* HexEdit5;    // "Read Status"
  THexEdit* HexEdit1;    // "Busy Bit"
  TDigitEdit* Edit1;     // "Total Size", KBytes
  TDigitEdit* Edit2;     // "Page Size", Bytes
  QCheckBox* CheckBox1;  // "Erase before pragrame"
  QCheckBox* CheckBox3;  // "Varify after program"
  QPushButton* Button2;  // "Ok"
  QPushButton* Button1;  // "Cancel"

 private:
  void BuildForm();
};
