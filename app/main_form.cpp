// TMainForm's construction, creation and closing, the tab change, the
// message dispatch and the wiring of the window's own buttons and timer.
#include "main_form.h"

#include <quarnel.h>

#include <QCloseEvent>

#include "notify_event.h"

TMainForm::TMainForm(QWidget* owner) : QWidget(owner), deviceIndex(NO_DEVICE) {
  // The order matters: the wiring connects controls that BuildForm creates, and
  // BuildOperationPages needs both the controls and the six records.
  BuildForm();
  i2cSettings = std::make_unique<TFunctionConfig>(kFunctionI2c);
  spiSettings = std::make_unique<TFunctionConfig>(kFunctionSpi);
  trigSettings = std::make_unique<TFunctionConfig>(kFunctionTrig);
  gpioSettings = std::make_unique<TFunctionConfig>(kFunctionGpio);
  adcSettings = std::make_unique<TFunctionConfig>(kFunctionAdc);
  pwmSettings = std::make_unique<TFunctionConfig>(kFunctionPwm);
  BuildOperationPages();
  WireWindow();
  WireI2cPage();
  WireDataFiles();
  WireOperationModes();
  WireSpiPage();
  WireGpioPage();
  WirePwmControls();
  // By now the controls and records that the notice handlers work on exist.
  SetNoticeTarget(this);
}

// A destructor body runs before the members and child widgets go, so the target is cleared while
// the window is still whole.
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
    // The trigger is ended while the index still names an open device.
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
  // 1025 and 1026 lie above QEvent::User (1000), clear of Qt's own event types. The cast relies on
  // these two types being posted as NotifyEvent objects.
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

void TMainForm::OnClick(QAbstractButton* button, void (TMainForm::*handler)()) {
  // With this as the context object, Qt drops the connection when the window is destroyed; the
  // lambda also discards the checked flag of clicked.
  connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
}

void TMainForm::WireWindow() {
  OnClick(Button41, &TMainForm::Button41Click);
  OnClick(Button42, &TMainForm::Button42Click);
  OnClick(Button37, &TMainForm::StaticText5Click);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Connected after BuildForm has added the tabs, so the page changes made while building cause no
  // refresh.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Enter(); });
}
