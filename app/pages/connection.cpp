// Connecting to one adapter and disconnecting it, the library's hot-plug and
// trigger notices, and the refresh of the active sheet.
//
// Connection states:
//
//   | state                  | deviceIndex | workMode           | sheets enabled  | Button41     |
//   |------------------------|-------------|--------------------|-----------------|--------------|
//   | disconnected           | NO_DEVICE   | 0                  | none            | "Connect"    |
//   | normal mode, AD        | the device  | WORK_MODE_NORMAL   | I2C, SPI, GPIO  | "Disconnect" |
//   | normal mode, other     | the device  | WORK_MODE_NORMAL   | I2C, SPI        | "Disconnect" |
//   | another mode           | the device  | UPGRADE, or 0      | none            | "Disconnect" |
//
// Only the normal-mode states run a trigger thread and read the adapter's
// settings. The library calls PostUSBNotify on its hot-plug thread and
// PostTrigNotify on the device's trigger thread; both only post, and the
// notices are handled here on the user-interface thread. A posted notice
// waits in a queue of ours, under a lock that ThreadSanitizer sees (Qt's own
// event queue is not built for it), and the window is asked to take the
// queue; it sends each notice to itself as the event a post would bring.
#include <quarnel.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <cstring>
#include <deque>
#include <mutex>

#include "main_form.h"
#include "notify_event.h"

TMainForm* MainForm = nullptr;

namespace {

// Guards MainForm and the queue against the callbacks' threads: a post and
// the window's destruction never overlap, and notices still queued die with
// the window.
std::mutex noticeTargetMutex;

struct PostedNotice {
  int message;
  std::uint8_t deviceIndex;
  std::uint32_t event;
};
std::deque<PostedNotice> postedNotices;  // oldest first

[[maybe_unused]] const bool noticeTypesRegistered = [] {
  QEvent::registerEventType(WM_USB_NOTIFY);
  QEvent::registerEventType(WM_TRIG_NOTIFY);
  return true;
}();

// Queues the notice; the first one in an empty queue asks the window to take
// them all.
void PostNotice(int message, std::uint8_t deviceIndex, std::uint32_t event) {
  const std::lock_guard<std::mutex> lock(noticeTargetMutex);
  if (!MainForm) return;
  postedNotices.push_back(PostedNotice{message, deviceIndex, event});
  if (postedNotices.size() == 1) {
    QMetaObject::invokeMethod(MainForm, "TakeNotices", Qt::QueuedConnection);
  }
}

}  // namespace

void SetNoticeTarget(TMainForm* form) {
  const std::lock_guard<std::mutex> lock(noticeTargetMutex);
  MainForm = form;
  postedNotices.clear();
}

void TMainForm::TakeNotices() {
  std::deque<PostedNotice> notices;
  {
    const std::lock_guard<std::mutex> lock(noticeTargetMutex);
    notices.swap(postedNotices);
  }
  for (const PostedNotice& posted : notices) {
    NotifyEvent notice(posted.message, posted.deviceIndex, posted.event);
    QCoreApplication::sendEvent(this, &notice);
  }
}

bool PostUSBNotify(std::uint8_t deviceIndex, std::uint32_t event) {
  PostNotice(WM_USB_NOTIFY, deviceIndex, event);
  return true;
}

bool PostTrigNotify(std::uint8_t deviceIndex, std::uint32_t event) {
  PostNotice(WM_TRIG_NOTIFY, deviceIndex, event);
  return true;
}

void TMainForm::SetSheetsEnabled(bool i2c, bool spi, bool gpio) {
  I2C->setEnabled(i2c);
  SPI->setEnabled(spi);
  GPIO->setEnabled(gpio);
}

void TMainForm::StopAllOperations() {
  i2cSettings->running = false;
  spiSettings->running = false;
  adcSettings->running = false;
  Button10->setText(QStringLiteral("Start"));
  Button11->setText(QStringLiteral("Start"));
  Button33->setText(QStringLiteral("Start"));
}

void TMainForm::Button41Click() {
  if (deviceIndex == NO_DEVICE) {
    // Connect
    deviceIndex = TAQIO_OpenDevice();
    if (deviceIndex == NO_DEVICE) {
      ShowMessage(QStringLiteral("No find plovix device!"));
      return;
    }
    Button41->setText(QStringLiteral("Disconnect"));
    char serialNo[SERIAL_NO_LEN + 1] = {};
    if (TAQIO_GetSerialNo(deviceIndex, serialNo) != DEV_NONE) {
      serialNo[SERIAL_NO_LEN] = '\0';
      setWindowTitle(
          QStringLiteral("Plovix%1::<%2>").arg(deviceIndex).arg(QString::fromLatin1(serialNo)));
      adVariant = std::strstr(serialNo, "AD") != nullptr;
    }
    workMode = 0;
    TAQIO_GetWorkMode(deviceIndex, &workMode);
    const bool normal = workMode == WORK_MODE_NORMAL;
    if (normal) {
      TAQIO_SetTrigNotify(deviceIndex, PostTrigNotify);
      TAQIO_I2cGetConfig(deviceIndex, &i2cSettings->config0, &i2cSettings->config1,
                         &i2cSettings->timeouts);
      TAQIO_SPIGetConfig(deviceIndex, &spiSettings->config1, &spiSettings->timeouts);
      if (adVariant) {
        PwmBlock* pwm = pwmSettings->Pwm();
        AdcBlock* adc = adcSettings->Adc();
        TAQIO_TrigGetConfig(deviceIndex, &trigSettings->config1);
        TAQIO_GetPWMConfig(deviceIndex, &pwm->frequencyIndex, &pwm->channelCount, pwm->duty);
        TAQIO_GetADCConfig(deviceIndex, &adc->channelMask, adc->inputs);
        TAQIO_GetGPIOConfig(deviceIndex, &gpioSettings->config0);
        TAQIO_GPIORead(deviceIndex, &gpioSettings->config1);
      }
    }
    SetSheetsEnabled(normal, normal, normal && adVariant);
    if (normal) RefreshActivePage();
    return;
  }

  // Disconnect
  Button41->setText(QStringLiteral("Connect"));
  setWindowTitle(QStringLiteral("Plovix? "));
  if (workMode == WORK_MODE_NORMAL && adVariant) TAQIO_ExitTrig(deviceIndex);
  Timer1->stop();
  StopAllOperations();
  TAQIO_CloseDevice(deviceIndex);
  deviceIndex = NO_DEVICE;
  workMode = 0;
  EnableAllGroups();
  SetSheetsEnabled(false, false, false);
}

void TMainForm::HandleUsbNotify(std::uint32_t noticeIndex, std::uint32_t event) {
  if ((event & USB_PLUGGED) == 0 && noticeIndex == deviceIndex) {
    // The open adapter left: tear the connection down without a disarm.
    setWindowTitle(QStringLiteral("Plovix?"));
    Timer1->stop();
    workMode = 0;
    EnableAllGroups();
    TAQIO_CloseDevice(deviceIndex);
    StopAllOperations();
    deviceIndex = NO_DEVICE;
    Button41->setText(QStringLiteral("Connect"));
  }
  const bool open = deviceIndex != NO_DEVICE;
  SetSheetsEnabled(open, open, open);
  if (open) RefreshActivePage();
}

void TMainForm::HandleTrigNotify(std::uint32_t noticeIndex, std::uint32_t event) {
  if (noticeIndex != deviceIndex) return;
  switch (event & 0xFF) {
    case TRIG_EVENT_TRIGGERED:
      RunTriggerAction();
      break;
    case TRIG_EVENT_SPI_DATA:
      ReceiveSpiSlaveData(std::uint8_t((event >> 8) & 0xFF));
      break;
    default:
      break;
  }
}

void TMainForm::EnableAllGroups() {
  for (QGroupBox* group : {GroupBox2, GroupBox3, GroupBox4, GroupBox5, GroupBox6, GroupBox10,
                           GroupBox1, GroupBox7, GroupBox11, GroupBox13, GroupBox14, GroupBox33,
                           GroupBox29, GroupBox9, GroupBox30, GroupBox23, GroupBox32})
    group->setEnabled(true);
}

void TMainForm::RefreshActivePage() {
  QWidget* active = PageControl1->currentWidget();
  if (active == I2C) {
    FillI2cPage();
  } else if (active == SPI) {
    FillSpiPage();
  } else if (active == GPIO) {
    FillAdcControls();
    FillGpioControls();
    FillPwmControls();
  }
}
