#pragma once
// TMainForm: the bench application's one window, with its I2C, SPI and GPIO
// sheets, the connection buttons and the window's own state (open device,
// work mode, AD variant, settings records, flash configuration, HEX records).
// The components are public members named as the form names them; each sheet's
// handlers live in the sheet's own file under pages/.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "editor/data_editor.h"
#include "files/hex_file.h"
#include "function_config.h"
#include "pages/operation_pages.h"
#include "widgets/combo_box.h"
#include "widgets/digit_edit.h"
#include "widgets/file_dialog.h"
#include "widgets/hex_edit.h"
#include "widgets/ui_seams.h"
#include "widgets/up_down.h"

class FlashProgrammer;

// The three modes of a page's operation, as its mode radios choose them.
enum class OperationMode { kManual, kTimer, kTrigger };

// The window messages that carry the library's notices to the main window:
// the device index and the event travel unchanged.
inline constexpr int WM_USB_NOTIFY = 1025;
inline constexpr int WM_TRIG_NOTIFY = 1026;

class TMainForm : public QWidget {
  Q_OBJECT
 public:
  // Builds the stored form and the six settings records; FormCreate follows.
  explicit TMainForm(QWidget* owner = nullptr);
  ~TMainForm() override;

  // ---- window state (main_form.cpp) ----
  std::uint8_t deviceIndex;
  std::uint8_t workMode = 0;
  bool adVariant = false;
  TFlashConfig flashConfig{};
  HexRecordList hexRecords;
  std::unique_ptr<TFunctionConfig> i2cSettings;
  std::unique_ptr<TFunctionConfig> spiSettings;
  std::unique_ptr<TFunctionConfig> trigSettings;
  std::unique_ptr<TFunctionConfig> gpioSettings;
  std::unique_ptr<TFunctionConfig> adcSettings;
  std::unique_ptr<TFunctionConfig> pwmSettings;

  // ---- start-up, close, sheets (main_form.cpp) ----
  void FormCreate();
  void FormClose();
  void PageControl1Enter();

  // ---- connection and notifications (pages/connection.cpp) ----
  void Button41Click();
  // The posted notices, oldest first, each through event() as if posted.
  Q_INVOKABLE void TakeNotices();
  void HandleUsbNotify(std::uint32_t noticeIndex, std::uint32_t event);
  void HandleTrigNotify(std::uint32_t noticeIndex, std::uint32_t event);
  void EnableAllGroups();
  void RefreshActivePage();

  // ---- I2C page (pages/i2c_page.cpp) ----
  void FillI2cPage();
  void Button7Click();
  void Button9Click();
  void Button25Click();
  void CheckBox1Click();
  void Button1Click();
  void Button3Click();

  // ---- the I2C and SPI editors' Clean, Save as, Load from (pages/data_file_handlers.cpp) ----
  void Button2Click();
  void Button4Click();
  void Button5Click();
  void Button18Click();
  void Button6Click();

  // ---- operation modes (pages/operation_modes.cpp) ----
  void RadioButton9Click();
  void RadioButton8Click();
  void RadioButton5Click();
  void Button10Click();
  void Button11Click();
  void Button33Click();
  void Timer1Timer();
  void ComboBox3Change(TComboBox* sender);
  void RunTriggerAction();

  // ---- SPI page (pages/spi_page.cpp); flash programmer (pages/flash_delegates.cpp) ----
  void FillSpiPage();
  void Button8Click();
  void Button12Click();
  void Button15Click();
  void ReceiveSpiSlaveData(std::uint8_t count);
  void CheckBox2Click();
  void ProgramFlash(std::uint32_t address, const std::uint8_t* data, std::uint32_t length);
  void ReadFlash(std::uint32_t address, std::uint32_t length, std::uint8_t* buffer);
  bool VerifyFlash(std::uint32_t address, std::uint32_t length, const std::uint8_t* expected);
  void WaitFlashReady(bool strict);
  // A programmer of the open device and the flash configuration, for one use.
  FlashProgrammer Programmer() const;
  void Button43Click();  // dialogs/flash_config_dialog.cpp

  // ---- GPIO page: ADC and pins (pages/gpio_page.cpp) ----
  void FillAdcControls();
  void FillGpioControls();
  std::uint8_t AdcPinMask();
  void ReadAdcSamples();
  void Button39Click();
  void Button40Click();
  void Button34Click();
  void Button36Click();
  void Button28Click();
  void Button35Click();
  void Button29Click();
  void Button30Click();

  // ---- GPIO page: PWM (pages/pwm_controls.cpp) ----
  void FillPwmControls();
  void UpDown1Click();
  void UpDown2Click();
  void UpDown3Click();
  void UpDown4Click();
  void UpDown1MouseUp();
  void CheckBox7Click();
  void Button32Click();
  void Button31Click();
  void Button38Click();

  // ---- dialogs: upgrade (dialogs/upgrade_dialog.cpp), About (dialogs/about_dialog.cpp) ----
  void Button42Click();
  void StaticText5Click();
  // The version and date of `versionKind` for the open device; false when
  // there is none or the library refused.
  bool GetVersionAndDate(std::uint8_t versionKind, QString& version, QString& date);

  // ---- components, built in main_form_layout.cpp: the window ----
  QTabWidget* PageControl1;
  QWidget* I2C;
  QWidget* SPI;
  QWidget* GPIO;
  QPushButton* Button41;
  QPushButton* Button42;
  QPushButton* Button37;
  QTimer* Timer1;
  std::unique_ptr<TFileDialog> SaveDialog1;
  std::unique_ptr<TFileDialog> OpenDialog1;

  // ---- components: I2C sheet ----
  QGroupBox* GroupBox2;   // "Read"
  QGroupBox* GroupBox3;   // "Write"
  QGroupBox* GroupBox4;   // "Setting"
  QGroupBox* GroupBox5;   // "Device selection"
  QGroupBox* GroupBox6;   // "Operation"
  QGroupBox* GroupBox10;  // "Action"
  THexEdit* HexEdit1;
  QPushButton* Button9;
  TComboBox* ComboBox2;
  TDigitEdit* Edit8;
  TDigitEdit* Edit9;
  QPushButton* Button7;
  QPushButton* Button25;
  QCheckBox* CheckBox1;
  TComboBox* ComboBox1;
  TTessarel* Tessarel1;
  THexEdit* HexEdit2;
  TDigitEdit* Edit7;
  QPushButton* Button1;
  QPushButton* Button5;
  QPushButton* Button2;
  TTessarel* Tessarel2;
  THexEdit* HexEdit3;
  TDigitEdit* Edit3;
  QPushButton* Button3;
  QPushButton* Button6;
  QPushButton* Button18;
  QPushButton* Button4;
  QRadioButton* RadioButton8;
  TDigitEdit* Edit20;
  QRadioButton* RadioButton9;
  QRadioButton* RadioButton5;
  TComboBox* ComboBox3;
  QRadioButton* RadioButton6;
  QRadioButton* RadioButton7;
  QPushButton* Button10;

  // ---- components: SPI sheet ----
  QGroupBox* GroupBox11;  // "Setting"
  QGroupBox* GroupBox13;  // "Operation"
  QGroupBox* GroupBox14;  // "Action"
  QGroupBox* GroupBox1;   // "Read"
  QGroupBox* GroupBox7;   // "Write"
  QGroupBox* GroupBox24;  // "Device selection"
  TComboBox* ComboBox29;
  TComboBox* ComboBox9;
  TDigitEdit* Edit21;
  TDigitEdit* Edit22;
  QCheckBox* CheckBox27;
  QPushButton* Button8;
  QPushButton* Button26;
  TTessarel* Tessarel3;
  THexEdit* HexEdit4;
  TDigitEdit* Edit25;
  QCheckBox* CheckBox15;
  QPushButton* Button12;
  QPushButton* Button14;
  QPushButton* Button13;
  TTessarel* Tessarel4;
  THexEdit* HexEdit5;
  TDigitEdit* Edit5;
  QPushButton* Button15;
  QPushButton* Button16;
  QPushButton* Button19;
  QPushButton* Button17;
  QCheckBox* CheckBox2;
  QPushButton* Button43;
  QRadioButton* RadioButton13;
  TDigitEdit* Edit23;
  QRadioButton* RadioButton14;
  QRadioButton* RadioButton10;
  TComboBox* ComboBox4;
  QRadioButton* RadioButton16;
  QRadioButton* RadioButton17;
  QPushButton* Button11;

  // ---- components: GPIO sheet ----
  QGroupBox* GroupBox12;  // "ADC"
  QGroupBox* GroupBox30;  // "ADC Configuation"
  QGroupBox* GroupBox19;  // "CH1"
  QGroupBox* GroupBox20;  // "CH2"
  QGroupBox* GroupBox21;  // "CH3"
  QGroupBox* GroupBox22;  // "CH4"
  QGroupBox* GroupBox23;  // "ADC operation"
  QGroupBox* GroupBox32;  // "Operation"
  QGroupBox* GroupBox15;  // "Raw data"
  QGroupBox* GroupBox8;   // "GPIO"
  QGroupBox* GroupBox29;  // "Direction"
  QGroupBox* GroupBox9;   // "Value"
  QGroupBox* GroupBox33;  // "PWM"
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  QCheckBox* CheckBox5;
  QCheckBox* CheckBox6;
  TComboBox* ComboBox5;
  TComboBox* ComboBox6;
  TComboBox* ComboBox7;
  TComboBox* ComboBox8;
  TComboBox* ComboBox18;
  TComboBox* ComboBox19;
  TComboBox* ComboBox20;
  TComboBox* ComboBox21;
  QPushButton* Button39;
  QPushButton* Button40;
  QPushButton* Button33;
  QPushButton* Button34;
  QPushButton* Button36;
  QPlainTextEdit* Memo1;
  QRadioButton* RadioButton11;
  TDigitEdit* Edit45;
  QRadioButton* RadioButton15;
  QRadioButton* RadioButton19;
  TComboBox* ComboBox17;
  // Direction boxes of J7-03 .. J7-10 (GpioPinMask bits 7 .. 0).
  QCheckBox* CheckBox8;
  QCheckBox* CheckBox12;
  QCheckBox* CheckBox9;
  QCheckBox* CheckBox13;
  QCheckBox* CheckBox10;
  QCheckBox* CheckBox14;
  QCheckBox* CheckBox11;
  QCheckBox* CheckBox18;
  // Value boxes of J7-03 .. J7-10 (GpioPinMask bits 7 .. 0).
  QCheckBox* CheckBox19;
  QCheckBox* CheckBox23;
  QCheckBox* CheckBox20;
  QCheckBox* CheckBox24;
  QCheckBox* CheckBox21;
  QCheckBox* CheckBox25;
  QCheckBox* CheckBox22;
  QCheckBox* CheckBox26;
  QPushButton* Button28;
  QPushButton* Button35;
  QPushButton* Button29;
  QPushButton* Button30;
  TComboBox* ComboBox11;
  TComboBox* ComboBox16;
  QLineEdit* Edit39;
  QLineEdit* Edit40;
  QLineEdit* Edit41;
  QLineEdit* Edit42;
  TUpDown* UpDown1;
  TUpDown* UpDown2;
  TUpDown* UpDown3;
  TUpDown* UpDown4;
  QCheckBox* CheckBox7;
  QPushButton* Button32;
  QPushButton* Button31;
  QPushButton* Button38;

  // Per pin J7-03 .. J7-10: the direction and value boxes and the mask bit.
  struct PinBoxes {
    QCheckBox* direction;
    QCheckBox* value;
    std::uint8_t bit;
  };
  PinBoxes Pins(int pin) const;  // pin 0 = J7-03 .. 7 = J7-10

 protected:
  bool event(QEvent* event) override;  // Dispatch
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildForm();  // main_form_layout.cpp, with the three Build*Sheet
  void BuildI2cSheet();
  void BuildSpiSheet();
  void BuildGpioSheet();
  // Each file wires the controls whose handlers it defines.
  void OnClick(QAbstractButton* button, void (TMainForm::*handler)());
  void WireWindow();                                     // main_form.cpp
  void WireI2cPage();                                    // pages/i2c_page.cpp
  void WireDataFiles();                                  // pages/data_file_handlers.cpp
  void WireOperationModes();                             // pages/operation_modes.cpp
  void WireSpiPage();                                    // pages/spi_page.cpp
  void WireGpioPage();                                   // pages/gpio_page.cpp
  void WirePwmControls();                                // pages/pwm_controls.cpp
  void SetSheetsEnabled(bool i2c, bool spi, bool gpio);  // pages/connection.cpp
  void StopAllOperations();                              // pages/connection.cpp
  // pages/operation_modes.cpp: the table of the pages' operations, the shown
  // page's enabled states for a mode, Start, Stop, the end of a running
  // operation and one action of the shown page.
  void BuildOperationPages();
  void ShowModeStates(OperationMode mode);
  void StartOrStop(const OperationPage& page);
  void StartOperation(const OperationPage& page);
  void StopOperation(const OperationPage& page);
  void EndOperation(const OperationPage& page);
  void RunShownAction();

  // Built once, over the controls and the settings records.
  OperationPages operationPages_;
  bool closed_ = false;
  // A tick's or a trigger event's action is running (its message boxes run
  // nested event loops, in which no second action may start).
  bool actionRunning_ = false;
};

// The one main window; the library callbacks post to it.
extern TMainForm* MainForm;

// The library callbacks: each only posts its notice to MainForm and returns true.
bool PostUSBNotify(std::uint8_t deviceIndex, std::uint32_t event);
bool PostTrigNotify(std::uint8_t deviceIndex, std::uint32_t event);
