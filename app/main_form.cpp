// TMainForm's construction, creation and closing, the tab change, the
// message dispatch and the wiring of every handler to its control.
#include "main_form.h"

#include <quarnel.h>

#include <QCloseEvent>

#include "notify_event.h"

TMainForm::TMainForm(QWidget* owner) : QWidget(owner), deviceIndex(NO_DEVICE) {
  BuildForm();
  i2cSettings = std::make_unique<TFunctionConfig>(FUNCTION_I2C);
  spiSettings = std::make_unique<TFunctionConfig>(FUNCTION_SPI);
  trigSettings = std::make_unique<TFunctionConfig>(FUNCTION_TRIG);
  gpioSettings = std::make_unique<TFunctionConfig>(FUNCTION_GPIO);
  adcSettings = std::make_unique<TFunctionConfig>(FUNCTION_ADC);
  pwmSettings = std::make_unique<TFunctionConfig>(FUNCTION_PWM);
  WireHandlers();
  SetNoticeTarget(this);
}

TMainForm::~TMainForm() { SetNoticeTarget(nullptr); }

void TMainForm::FormCreate() {
  flashConfig = FlashConfigFromImage(DEFAULT_FLASH_CONFIG);
  ClearHexRecords(hexRecords);
  TAQIO_SetUSBNotify(1, PostUSBNotify);
  setWindowTitle(QStringLiteral("Plovix? "));
  SetSheetsEnabled(false, false, false);
}

void TMainForm::FormClose() {
  if (deviceIndex != NO_DEVICE) {
    TAQIO_ExitTrig(deviceIndex);
    TAQIO_CloseDevice(deviceIndex);
    // Notices still queued for the closing window find no device to close again.
    deviceIndex = NO_DEVICE;
    workMode = 0;
  }
  ClearHexRecords(hexRecords);
}

void TMainForm::PageControl1Enter() {
  if (deviceIndex != NO_DEVICE) RefreshActivePage();
}

bool TMainForm::event(QEvent* event) {
  if (event->type() == QEvent::Type(WM_USB_NOTIFY)) {
    const auto* notice = static_cast<NotifyEvent*>(event);
    HandleUsbNotify(notice->deviceIndex, notice->notice);
    return true;
  }
  if (event->type() == QEvent::Type(WM_TRIG_NOTIFY)) {
    const auto* notice = static_cast<NotifyEvent*>(event);
    HandleTrigNotify(notice->deviceIndex, notice->notice);
    return true;
  }
  return QWidget::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // The window closes once; a second close request finds nothing to do.
  if (!closed_) {
    closed_ = true;
    FormClose();
  }
  event->accept();
}

void TMainForm::WireHandlers() {
  using Handler = void (TMainForm::*)();
  const auto onClick = [this](QAbstractButton* button, Handler handler) {
    connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
  };

  onClick(Button41, &TMainForm::Button41Click);
  onClick(Button42, &TMainForm::Button42Click);
  onClick(Button37, &TMainForm::StaticText5Click);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Enter(); });

  // I2C page
  onClick(Button7, &TMainForm::Button7Click);
  onClick(Button9, &TMainForm::Button9Click);
  onClick(Button25, &TMainForm::Button25Click);
  onClick(CheckBox1, &TMainForm::CheckBox1Click);
  onClick(Button1, &TMainForm::Button1Click);
  onClick(Button3, &TMainForm::Button3Click);

  // Data editors: one handler per row, the editor picked by the active sheet.
  onClick(Button2, &TMainForm::Button2Click);
  onClick(Button13, &TMainForm::Button2Click);
  onClick(Button4, &TMainForm::Button4Click);
  onClick(Button17, &TMainForm::Button4Click);
  onClick(Button5, &TMainForm::Button5Click);
  onClick(Button14, &TMainForm::Button5Click);
  onClick(Button18, &TMainForm::Button18Click);
  onClick(Button19, &TMainForm::Button18Click);
  onClick(Button6, &TMainForm::Button6Click);
  onClick(Button16, &TMainForm::Button6Click);

  // Operation modes of the three pages.
  for (QRadioButton* radio : {RadioButton9, RadioButton14, RadioButton15})
    onClick(radio, &TMainForm::RadioButton9Click);
  for (QRadioButton* radio : {RadioButton8, RadioButton13, RadioButton11})
    onClick(radio, &TMainForm::RadioButton8Click);
  for (QRadioButton* radio : {RadioButton5, RadioButton10, RadioButton19})
    onClick(radio, &TMainForm::RadioButton5Click);
  onClick(Button10, &TMainForm::Button10Click);
  onClick(Button11, &TMainForm::Button11Click);
  onClick(Button33, &TMainForm::Button33Click);
  for (TComboBox* edge : {ComboBox3, ComboBox4, ComboBox17})
    edge->OnChange = [this, edge] { ComboBox3Change(edge); };

  // SPI page
  onClick(Button8, &TMainForm::Button8Click);
  onClick(Button26, &TMainForm::Button25Click);
  onClick(Button12, &TMainForm::Button12Click);
  onClick(Button15, &TMainForm::Button15Click);
  onClick(CheckBox2, &TMainForm::CheckBox2Click);
  onClick(Button43, &TMainForm::Button43Click);

  // GPIO page: ADC and pins
  onClick(Button39, &TMainForm::Button39Click);
  onClick(Button40, &TMainForm::Button40Click);
  onClick(Button34, &TMainForm::Button34Click);
  onClick(Button36, &TMainForm::Button36Click);
  onClick(Button28, &TMainForm::Button28Click);
  onClick(Button35, &TMainForm::Button35Click);
  onClick(Button29, &TMainForm::Button29Click);
  onClick(Button30, &TMainForm::Button30Click);

  // GPIO page: PWM
  UpDown1->OnClick = [this](bool) { UpDown1Click(); };
  UpDown2->OnClick = [this](bool) { UpDown2Click(); };
  UpDown3->OnClick = [this](bool) { UpDown3Click(); };
  UpDown4->OnClick = [this](bool) { UpDown4Click(); };
  for (TUpDown* arrows : {UpDown1, UpDown2, UpDown3, UpDown4})
    arrows->OnMouseUp = [this] { UpDown1MouseUp(); };
  onClick(CheckBox7, &TMainForm::CheckBox7Click);
  onClick(Button32, &TMainForm::Button32Click);
  onClick(Button31, &TMainForm::Button31Click);
  onClick(Button38, &TMainForm::Button38Click);
}
