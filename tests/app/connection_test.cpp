// Connecting the main window to a simulated adapter, disconnecting it, and
// the hot-plug and trigger notices, with the real library and simulator.
#include <quarnel.h>

#include <QEvent>
#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "form_sim_fixture.h"

namespace {

using plovixsim::FrameKind;
using plovixsim::FrameRecord;

// Keeps the order of the frames but leaves out those shorter than two bytes, so positions in the
// result need not match positions in the input.
std::vector<std::pair<int, int>> ModuleAndSub(const std::vector<FrameRecord>& frames) {
  std::vector<std::pair<int, int>> pairs;
  for (const FrameRecord& frame : frames)
    if (frame.bytes.size() >= 2) pairs.emplace_back(frame.bytes[0], frame.bytes[1]);
  return pairs;
}

bool HasFrame(const std::vector<FrameRecord>& frames, int module, int sub) {
  const auto pairs = ModuleAndSub(frames);
  return std::find(pairs.begin(), pairs.end(), std::make_pair(module, sub)) != pairs.end();
}

// Counts a frame of one byte too, which HasFrame cannot see. A check that a module got nothing
// therefore covers every sub-code and even a cut-off frame.
bool HasModule(const std::vector<FrameRecord>& frames, int module) {
  for (const FrameRecord& frame : frames)
    if (!frame.bytes.empty() && frame.bytes[0] == module) return true;
  return false;
}

// The tests compare several views of one connection: the window's own state in `form`, the frames
// the simulator recorded in `sim`, the message boxes in `seams` and the notices counted in `spy`.
// Window state can be read directly once a click returns, while closes and frames expected at the
// simulator go through the waiting helpers below.
class ConnectionTest : public ConnectedFormTest {
 protected:
  // The simulator learns of closes and frames on its own threads.
  bool Closed(const char* serial) {
    return WaitUntil([&] { return !sim.IsOpen(serial); });
  }
  bool Received(const char* serial, int module, int sub) {
    return WaitUntil([&] { return HasFrame(sim.Frames(serial), module, sub); });
  }

  void ExpectSheets(bool i2c, bool spi, bool gpio) {
    EXPECT_EQ(form->I2C->isEnabled(), i2c);
    EXPECT_EQ(form->SPI->isEnabled(), spi);
    EXPECT_EQ(form->GPIO->isEnabled(), gpio);
  }

  // A running timer operation on every page, as the teardown must find it.
  void PretendOperationsRun() {
    // Sets only the flags, captions and timer that a running operation would leave behind; nothing
    // is started on the adapter. The interval of 1000000 ms is over 16 minutes, so the timer does
    // not fire during a test and can only be found inactive if the teardown stopped it.
    form->i2cSettings->running = form->spiSettings->running = form->adcSettings->running = true;
    form->Button10->setText(QStringLiteral("Stop"));
    form->Button11->setText(QStringLiteral("Stop"));
    form->Button33->setText(QStringLiteral("Stop"));
    form->Timer1->start(1000000);
  }

  // Counterpart of PretendOperationsRun: each flag, caption and timer set there is checked here,
  // so the two must be changed together.
  void ExpectOperationsStopped() {
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_FALSE(form->i2cSettings->running);
    EXPECT_FALSE(form->spiSettings->running);
    EXPECT_FALSE(form->adcSettings->running);
    for (QPushButton* start : {form->Button10, form->Button11, form->Button33})
      EXPECT_EQ(start->text(), QStringLiteral("Start")) << start->objectName().toStdString();
  }
};

TEST_F(ConnectionTest, ClosingWithNoDeviceOpenMakesNoAdapterCall) {
  PlugAndWait(kAdSerial);
  form->close();
  EXPECT_TRUE(sim.Frames(kAdSerial).empty());
  EXPECT_TRUE(Closed(kAdSerial));
}

TEST_F(ConnectionTest, ConnectWithoutAdapterShowsTheMessageAndChangesNothing) {
  form->Button41->click();
  // Compares the whole list, so a second message box would fail the test as well.
  EXPECT_EQ(seams.messages, QStringList{QStringLiteral("No find plovix device!")});
  EXPECT_EQ(form->deviceIndex, NO_DEVICE);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Plovix? "));
  EXPECT_EQ(form->Button41->text(), QStringLiteral("Connect"));
  ExpectSheets(false, false, false);
}

TEST_F(ConnectionTest, AdAdapterInNormalModeIsReadIntoTheRecordsAndShown) {
  PlugAndWait(kAdSerial);
  // Settings other than the adapter's defaults, so that the records show they were read.
  {
    const std::uint8_t index = TAQIO_OpenDevice();
    ASSERT_NE(index, NO_DEVICE);
    const std::uint16_t duty[4] = {100, 200, 300, 400};
    const std::uint8_t inputs[4] = {0x09, 0x19, 0x29, 0x89};
    EXPECT_TRUE(TAQIO_SPISetConfig(index, 0x38, 300u << 16 | 100u));
    EXPECT_TRUE(TAQIO_I2cSetConfig(index, 0x50, 3, 200u << 16 | 200u));
    EXPECT_TRUE(TAQIO_TrigSetConfig(index, TRIG_EDGE_FALLING));
    EXPECT_TRUE(TAQIO_SetGPIOConfig(index, 0x0F));
    EXPECT_TRUE(TAQIO_SetPWMConfig(index, 5, 3, duty));
    EXPECT_TRUE(TAQIO_SetADCConfig(index, 0x01, inputs));
    TAQIO_CloseDevice(index);
    sim.ClearFrames(kAdSerial);
  }
  Connect();
  const std::uint8_t index = form->deviceIndex;
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(form->windowTitle(),
            QStringLiteral("Plovix%1::<%2>").arg(index).arg(QLatin1String(kAdSerial)));
  EXPECT_EQ(form->Button41->text(), QStringLiteral("Disconnect"));
  EXPECT_EQ(form->workMode, WORK_MODE_NORMAL);
  EXPECT_TRUE(form->adVariant);
  ExpectSheets(true, true, true);

  // The queries went out in the order the connection makes them.
  const auto pairs = ModuleAndSub(sim.Frames(kAdSerial));
  const std::vector<std::pair<int, int>> queries = {
      {MOD_I2C, SUB_GET_CONFIG}, {MOD_SPI, SUB_GET_CONFIG}, {MOD_TRIG, SUB_GET_CONFIG},
      {MOD_PWM, SUB_GET_CONFIG}, {MOD_ADC, SUB_GET_CONFIG}, {MOD_GPIO, SUB_GET_CONFIG},
      {MOD_GPIO, SUB_READ}};
  auto at = pairs.begin();
  for (const auto& query : queries) {
    at = std::find(at, pairs.end(), query);
    EXPECT_NE(at, pairs.end()) << std::hex << query.first << " " << query.second;
  }

  // The records hold what the library reports.
  std::uint8_t address = 0, rate = 0, spiConfig = 0, edge = 0, direction = 0;
  std::uint32_t i2cTimeouts = 0, spiTimeouts = 0;
  ASSERT_TRUE(TAQIO_I2cGetConfig(index, &address, &rate, &i2cTimeouts));
  ASSERT_TRUE(TAQIO_SPIGetConfig(index, &spiConfig, &spiTimeouts));
  ASSERT_TRUE(TAQIO_TrigGetConfig(index, &edge));
  ASSERT_TRUE(TAQIO_GetGPIOConfig(index, &direction));
  EXPECT_EQ(form->i2cSettings->config0, 0x50);
  EXPECT_EQ(form->i2cSettings->config1, 3);
  EXPECT_EQ(form->i2cSettings->timeouts, i2cTimeouts);
  EXPECT_EQ(form->spiSettings->config1, 0x38);
  EXPECT_EQ(form->spiSettings->timeouts, spiTimeouts);
  EXPECT_EQ(form->trigSettings->config1, TRIG_EDGE_FALLING);
  EXPECT_EQ(form->gpioSettings->config0, 0x0F);
  EXPECT_EQ(form->pwmSettings->Pwm()->frequencyIndex, 5);
  EXPECT_EQ(form->pwmSettings->Pwm()->channelCount & 0x0F, 3);
  EXPECT_EQ(form->pwmSettings->Pwm()->duty[3], 400);
  EXPECT_EQ(form->adcSettings->Adc()->channelMask, 0x01);
  EXPECT_EQ(form->adcSettings->Adc()->inputs[2], 0x29);

  // Each sheet shows them when it becomes the active one.
  form->PageControl1->setCurrentWidget(form->SPI);
  EXPECT_EQ(form->ComboBox29->ItemIndex(), 8);
  EXPECT_EQ(form->ComboBox9->ItemIndex(), 3);
  EXPECT_FALSE(form->CheckBox27->isChecked());
  EXPECT_EQ(form->Edit21->text(), QString::number(spiTimeouts & 0xFFFF));
  EXPECT_EQ(form->Edit22->text(), QString::number(spiTimeouts >> 16));
  EXPECT_EQ(form->ComboBox4->ItemIndex(), TRIG_EDGE_FALLING);
  form->PageControl1->setCurrentWidget(form->GPIO);
  EXPECT_TRUE(form->CheckBox3->isChecked());
  EXPECT_FALSE(form->CheckBox4->isChecked());
  EXPECT_EQ(form->ComboBox5->ItemIndex(), 0);   // CH1 positive J7-03
  EXPECT_EQ(form->ComboBox18->ItemIndex(), 9);  // CH1 negative GND
  EXPECT_FALSE(form->CheckBox8->isEnabled());   // J7-03 is in ADC use
  EXPECT_FALSE(form->CheckBox19->isEnabled());
  EXPECT_TRUE(form->CheckBox18->isChecked());   // J7-10 is an input (0x0F)
  EXPECT_FALSE(form->CheckBox26->isEnabled());  // so its level only shows
  EXPECT_FALSE(form->CheckBox12->isChecked());  // J7-04 is an output
  EXPECT_TRUE(form->CheckBox23->isEnabled());
  EXPECT_EQ(form->ComboBox11->ItemIndex(), 3);
  EXPECT_EQ(form->ComboBox16->ItemIndex(), 5);
  EXPECT_EQ(form->Edit39->text(), QStringLiteral("10.0"));
  EXPECT_EQ(form->UpDown4->Position(), 400);
}

TEST_F(ConnectionTest, AdapterWithoutAdReadsOnlyI2cAndSpiAndLeavesGpioDisabled) {
  PlugAndWait(kPlainSerial);
  form->gpioSettings->config0 = 0xA5;
  form->trigSettings->config1 = 1;
  Connect();
  EXPECT_FALSE(form->adVariant);
  EXPECT_EQ(
      form->windowTitle(),
      QStringLiteral("Plovix%1::<%2>").arg(form->deviceIndex).arg(QLatin1String(kPlainSerial)));
  ExpectSheets(true, true, false);
  const auto frames = sim.Frames(kPlainSerial);
  EXPECT_TRUE(HasFrame(frames, MOD_I2C, SUB_GET_CONFIG));
  EXPECT_TRUE(HasFrame(frames, MOD_SPI, SUB_GET_CONFIG));
  for (int module : {MOD_TRIG, MOD_PWM, MOD_ADC, MOD_GPIO})
    EXPECT_FALSE(HasModule(frames, module)) << std::hex << module;
  EXPECT_EQ(form->gpioSettings->config0, 0xA5);
  EXPECT_EQ(form->trigSettings->config1, 1);
}

TEST_F(ConnectionTest, AdapterInUpgradeModeLeavesEverySheetDisabledAndIsNotQueried) {
  PlugAndWait(kAdSerial, true);
  form->PageControl1->setCurrentWidget(form->SPI);
  form->Edit21->setText(QStringLiteral("typed"));
  Connect();
  EXPECT_EQ(form->workMode, WORK_MODE_UPGRADE);
  EXPECT_EQ(form->Button41->text(), QStringLiteral("Disconnect"));
  EXPECT_EQ(form->windowTitle(),
            QStringLiteral("Plovix%1::<%2>").arg(form->deviceIndex).arg(QLatin1String(kAdSerial)));
  ExpectSheets(false, false, false);
  const auto frames = sim.Frames(kAdSerial);
  for (int module : {MOD_I2C, MOD_SPI, MOD_TRIG, MOD_PWM, MOD_ADC, MOD_GPIO})
    EXPECT_FALSE(HasModule(frames, module)) << std::hex << module;
  EXPECT_EQ(form->Edit21->text(), QStringLiteral("typed"));  // no refresh
  // Disconnect closes it; no disarm, for the adapter is not in normal mode.
  sim.ClearFrames(kAdSerial);
  form->Button41->click();
  EXPECT_FALSE(HasModule(sim.Frames(kAdSerial), MOD_TRIG));
  EXPECT_TRUE(Closed(kAdSerial));
}

TEST_F(ConnectionTest, DisconnectDisarmsAnAdAdapterStopsOperationsAndDisablesTheSheets) {
  PlugAndWait(kAdSerial);
  Connect();
  PretendOperationsRun();
  form->GroupBox2->setEnabled(false);
  form->GroupBox30->setEnabled(false);
  sim.ClearFrames(kAdSerial);
  form->Button41->click();
  EXPECT_TRUE(Received(kAdSerial, MOD_TRIG, SUB_STOP));
  EXPECT_TRUE(Closed(kAdSerial));
  EXPECT_EQ(form->deviceIndex, NO_DEVICE);
  EXPECT_EQ(form->workMode, 0);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Plovix? "));
  EXPECT_EQ(form->Button41->text(), QStringLiteral("Connect"));
  ExpectSheets(false, false, false);
  ExpectOperationsStopped();
  EXPECT_FALSE(form->GroupBox2->testAttribute(Qt::WA_ForceDisabled));
  EXPECT_FALSE(form->GroupBox30->testAttribute(Qt::WA_ForceDisabled));
}

TEST_F(ConnectionTest, DisconnectSendsNoDisarmToAnAdapterWithoutAd) {
  PlugAndWait(kPlainSerial);
  Connect();
  sim.ClearFrames(kPlainSerial);
  form->Button41->click();
  EXPECT_FALSE(HasModule(sim.Frames(kPlainSerial), MOD_TRIG));
  EXPECT_TRUE(Closed(kPlainSerial));
}

TEST_F(ConnectionTest, UnpluggingTheOpenAdapterTearsTheConnectionDown) {
  PlugAndWait(kAdSerial);
  Connect();
  PretendOperationsRun();
  form->GroupBox13->setEnabled(false);
  ASSERT_TRUE(sim.Unplug(kAdSerial));
  ASSERT_TRUE(WaitFor([this] { return form->deviceIndex == NO_DEVICE; }));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Plovix?"));
  EXPECT_EQ(form->Button41->text(), QStringLiteral("Connect"));
  EXPECT_EQ(form->workMode, 0);
  ExpectSheets(false, false, false);
  ExpectOperationsStopped();
  EXPECT_FALSE(form->GroupBox13->testAttribute(Qt::WA_ForceDisabled));
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST_F(ConnectionTest, RemovalNoticeFromAnotherThreadClosesWithoutADisarm) {
  PlugAndWait(kAdSerial);
  Connect();
  sim.ClearFrames(kAdSerial);
  const std::uint8_t index = form->deviceIndex;
  std::thread([index] { PostUSBNotify(index, USB_REMOVED); }).join();
  ASSERT_TRUE(WaitFor([this] { return form->deviceIndex == NO_DEVICE; }));
  EXPECT_FALSE(HasModule(sim.Frames(kAdSerial), MOD_TRIG));
  EXPECT_TRUE(Closed(kAdSerial));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Plovix?"));
}

TEST_F(ConnectionTest, AnotherAdapterArrivingWhileConnectedEnablesAllSheetsAndRefreshes) {
  PlugAndWait(kPlainSerial);
  form->PageControl1->setCurrentWidget(form->SPI);
  Connect();
  ExpectSheets(true, true, false);
  const QString caption = form->windowTitle();
  const std::uint8_t index = form->deviceIndex;
  form->Edit21->setText(QStringLiteral("999"));  // typed, not set
  const int noticesBefore = spy.usbNotices;
  sim.Plug("PLOVIXAD02");
  ASSERT_TRUE(WaitFor([&] { return spy.usbNotices > noticesBefore && form->GPIO->isEnabled(); }));
  ExpectSheets(true, true, true);
  EXPECT_EQ(form->deviceIndex, index);
  EXPECT_EQ(form->windowTitle(), caption);
  EXPECT_EQ(form->Edit21->text(), QString::number(form->spiSettings->timeouts & 0xFFFF));
  // The other one leaving changes the connection no more than its arrival did.
  form->Edit21->setText(QStringLiteral("999"));
  const int noticesAfterArrival = spy.usbNotices;
  sim.Unplug("PLOVIXAD02");
  ASSERT_TRUE(WaitFor([&] { return spy.usbNotices > noticesAfterArrival; }));
  EXPECT_EQ(form->deviceIndex, index);
  ExpectSheets(true, true, true);
  EXPECT_EQ(form->Edit21->text(), QString::number(form->spiSettings->timeouts & 0xFFFF));
}

TEST_F(ConnectionTest, NoticesWhileDisconnectedLeaveTheSheetsDisabled) {
  form->PageControl1->setCurrentWidget(form->SPI);
  form->Edit21->setText(QStringLiteral("typed"));
  sim.Plug(kAdSerial);
  ASSERT_TRUE(WaitFor([this] { return spy.usbNotices > 0; }));
  QCoreApplication::processEvents();
  ExpectSheets(false, false, false);
  EXPECT_EQ(form->Edit21->text(), QStringLiteral("typed"));
}

TEST_F(ConnectionTest, TriggerEventsOfTheOpenAdapterReachTheWindow) {
  PlugAndWait(kAdSerial);
  Connect();
  // An event that comes before the trigger thread's wait is pending is not
  // delivered, so arm and fire until one gets through.
  const std::uint8_t index = form->deviceIndex;
  EXPECT_TRUE(WaitFor([&] {
    if (spy.trigNotices > 0) return true;
    TAQIO_WaitForTrig(index);
    sim.Firmware(kAdSerial).InjectTriggerEdge(TRIG_EDGE_RISING);
    return false;
  }));
}

TEST_F(ConnectionTest, TriggerNoticesForAnotherIndexOrOfAnUnknownCodeChangeNothing) {
  PlugAndWait(kAdSerial);
  Connect();
  sim.ClearFrames(kAdSerial);
  const std::uint8_t index = form->deviceIndex;
  std::thread([index] {
    PostTrigNotify(std::uint8_t(index + 1), TRIG_EVENT_TRIGGERED);
    PostTrigNotify(std::uint8_t(index + 1), TRIG_EVENT_SPI_DATA | 4u << 8);
    PostTrigNotify(index, 0x55);
  }).join();
  ASSERT_TRUE(WaitFor([this] { return spy.trigNotices == 3; }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(sim.Frames(kAdSerial).empty());
  EXPECT_EQ(form->Tessarel3->GetBufSize(), 0u);
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST_F(ConnectionTest, ClosingTheWindowWithADeviceOpenDisarmsThenCloses) {
  struct Case {
    const char* serial;
    bool upgrade;
  };
  const Case cases[] = {{kAdSerial, false}, {kPlainSerial, false}, {"PLOVIXAD03", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    PlugAndWait(c.serial, c.upgrade);
    Connect();
    sim.ClearFrames(c.serial);
    form->close();
    EXPECT_TRUE(Received(c.serial, MOD_TRIG, SUB_STOP));
    EXPECT_TRUE(Closed(c.serial));
    ASSERT_TRUE(sim.Unplug(c.serial));
    form.reset();
    SetUp();
  }
}

TEST_F(ConnectionTest, ChangingTheSheetRefreshesItOnlyWhileConnected) {
  form->PageControl1->setCurrentWidget(form->SPI);
  form->Edit21->setText(QStringLiteral("typed"));
  form->PageControl1->setCurrentWidget(form->I2C);
  form->PageControl1->setCurrentWidget(form->SPI);
  EXPECT_EQ(form->Edit21->text(), QStringLiteral("typed"));
  PlugAndWait(kAdSerial);
  Connect();
  form->Edit21->setText(QStringLiteral("typed"));
  form->PageControl1->setCurrentWidget(form->I2C);
  form->PageControl1->setCurrentWidget(form->SPI);
  EXPECT_EQ(form->Edit21->text(), QString::number(form->spiSettings->timeouts & 0xFFFF));
}

}  // namespace
