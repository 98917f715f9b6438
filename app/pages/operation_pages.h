#pragma once
// The rows of the operation modes' table: one per page that runs an operation
// (pages/operation_modes.cpp), each naming the controls, record, texts and
// actions of its page.

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QWidget>
#include <array>
#include <vector>

#include "function_config.h"
#include "widgets/combo_box.h"
#include "widgets/digit_edit.h"

class TMainForm;

// One page's operation: the controls its modes switch, the record whose
// `running` it sets, its texts and its actions.
struct OperationPage {
  QWidget* sheet = nullptr;
  TFunctionConfig* record = nullptr;
  QRadioButton* timer = nullptr;  // the "Timer" radio
  TDigitEdit* period = nullptr;
  TComboBox* edge = nullptr;
  QRadioButton* read = nullptr;  // the "Read" radio, null on a page of one action
  QRadioButton* write = nullptr;
  QPushButton* button = nullptr;      // Start and Stop
  std::vector<QWidget*> dataButtons;  // switched by the mode radios
  std::vector<QGroupBox*> runGroups;  // disabled while the operation runs
  QString zeroPeriodMessage;
  bool periodByStrToInt = false;  // else read as a narrow text
  void (TMainForm::*readAction)() = nullptr;
  void (TMainForm::*writeAction)() = nullptr;
  bool stopEndsTimer = false;  // Stop switches Timer1 off in every mode
};

// The I2C, SPI and ADC pages, in the order in which a failed re-arm looks
// for the running one.
using OperationPages = std::array<OperationPage, 3>;
