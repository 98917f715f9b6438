#pragma once
// The operation modes' tests: the main window connected to the demo adapter
// (AD variant: a 24C04 EEPROM at A0, an SPI flash, ADC voltages), each page
// set up so that every action is one bulk frame on the simulator's record:
// I2C plain reads and writes at the EEPROM, SPI reads of the flash's
// identification and write enables, ADC samples of channel 1.

#include <string>
#include <vector>

#include "form_sim_fixture.h"
#include "plovixsim/firmware_commands.h"

class OperationTest : public ConnectedFormTest {
 protected:
  // One page's operation as the user sees it.
  struct Page {
    const char* name;
    QWidget* sheet;
    QRadioButton* manual;
    QRadioButton* timer;
    QRadioButton* trigger;
    TDigitEdit* period;
    QPushButton* button;
    std::uint8_t module;  // of the action's frames
    std::vector<QGroupBox*> runGroups;
    std::vector<QGroupBox*> keptGroups;  // stay enabled while it runs
  };

  OperationTest() : ConnectedFormTest(kAdSerial) {}

  void SetUp() override {
    ConnectedFormTest::SetUp();
    QObject::connect(form->Timer1, &QTimer::timeout, form.get(), [this] { ++ticks; });
    PlugDemo();
    ConnectAndPrepare();
  }

  // Plugs the adapter and gives it the simulator's demo chips.
  void PlugDemo() {
    PlugAdapter();
    std::string error;
    ASSERT_TRUE(plovixsim::RunFirmwareCommand(*firmware, {"demo"}, nullptr, &error)) << error;
  }

  // Presses "Connect" and prepares the three pages' actions; the messages
  // and frames so far are forgotten.
  void ConnectAndPrepare() {
    Connect();
    form->HexEdit1->setText("A0");
    form->Button7Click();
    form->CheckBox1->setChecked(false);
    form->CheckBox1Click();
    form->HexEdit2->setText("00");
    form->Edit7->setText("4");
    form->HexEdit3->setText("00");
    form->Edit3->setText("0");
    Put(form->Tessarel2, {0x11, 0x22});
    form->CheckBox15->setChecked(false);
    form->CheckBox2->setChecked(false);
    form->HexEdit4->setText("9F");
    form->Edit25->setText("3");
    form->HexEdit5->setText("06");
    form->Edit5->setText("0");
    if (form->adVariant) {
      form->CheckBox3->setChecked(true);
      form->Button39Click();
      ASSERT_EQ(form->adcSettings->Adc()->channelMask, 1);
    }
    Forget();
  }

  std::vector<Page> Pages() const {
    TMainForm& f = *form;
    return {{"I2C",
             f.I2C,
             f.RadioButton9,
             f.RadioButton8,
             f.RadioButton5,
             f.Edit20,
             f.Button10,
             MOD_I2C,
             {f.GroupBox2, f.GroupBox3, f.GroupBox4, f.GroupBox5, f.GroupBox6},
             {f.GroupBox10}},
            {"SPI",
             f.SPI,
             f.RadioButton14,
             f.RadioButton13,
             f.RadioButton10,
             f.Edit23,
             f.Button11,
             MOD_SPI,
             {f.GroupBox1, f.GroupBox7, f.GroupBox11, f.GroupBox13},
             {f.GroupBox14, f.GroupBox24}},
            {"GPIO",
             f.GPIO,
             f.RadioButton15,
             f.RadioButton11,
             f.RadioButton19,
             f.Edit45,
             f.Button33,
             MOD_ADC,
             {f.GroupBox30, f.GroupBox32},
             {f.GroupBox23, f.GroupBox8, f.GroupBox33, f.GroupBox15}}};
  }
  Page I2cPage() const { return Pages()[0]; }
  Page SpiPage() const { return Pages()[1]; }
  Page GpioPage() const { return Pages()[2]; }

  // Shows the page and clicks its radio of `mode` as the user does.
  void Choose(const Page& page, QRadioButton* radio) {
    form->PageControl1->setCurrentWidget(page.sheet);
    QCoreApplication::processEvents();
    ASSERT_TRUE(radio->isEnabled()) << page.name;
    radio->click();
  }

  // Chooses timer mode with `period` and presses Start.
  void StartTimer(const Page& page, const QString& period) {
    Choose(page, page.timer);
    page.period->setText(period);
    page.button->click();
  }

  void StartTrigger(const Page& page) {
    Choose(page, page.trigger);
    page.button->click();
  }

  // Bulk frames of the module and sub-command: one per action.
  std::size_t Actions(std::uint8_t module, std::uint8_t sub = SUB_READ) const {
    std::size_t count = 0;
    for (const plovixsim::Bytes& frame : BulkFrames())
      if (frame.size() >= 2 && frame[0] == module && frame[1] == sub) ++count;
    return count;
  }

  // Lines of samples in the GPIO page's memo.
  int MemoLines() const {
    return int(form->Memo1->toPlainText().split('\n', Qt::SkipEmptyParts).size());
  }

  // Control requests equal to `request` ({MOD_TRIG, SUB_START} arms).
  std::size_t Requests(const plovixsim::Bytes& request) const {
    std::size_t count = 0;
    for (const plovixsim::Bytes& frame : ControlFrames())
      if (frame == request) ++count;
    return count;
  }
  std::size_t Arms() const { return Requests({MOD_TRIG, SUB_START}); }
  std::size_t Disarms() const { return Requests({MOD_TRIG, SUB_STOP}); }

  // Once the adapter is armed and the trigger thread waits, one rising edge
  // on the trigger input; returns when the window has handled its event.
  void Edge() {
    ASSERT_TRUE(WaitFor(
        [this] { return firmware->Snapshot().trigArmed && sim.PendingTriggerWaits(serial) > 0; }));
    const int before = spy.trigNotices;
    ASSERT_TRUE(firmware->InjectTriggerEdge(TRIG_EDGE_RISING));
    ASSERT_TRUE(WaitFor([&] { return spy.trigNotices > before; }));
  }

  // Waits for `count` more ticks of Timer1.
  bool WaitTicks(int count) {
    const int until = ticks + count;
    return WaitFor([&] { return ticks >= until; });
  }

  // Control requests that match never get through: the library's wait for
  // them runs out and the call returns false.
  void Refuse(const plovixsim::Bytes& request) {
    HoldTooLong(serial, plovixsim::FrameKind::kControl,
                [request](const plovixsim::Bytes& frame) { return frame == request; });
  }
  void StopRefusing() { sim.SetHook(serial, {}); }

  // Group states as the page holds them, whether or not its sheet is enabled.
  void ExpectIdle(const Page& page, const QString& caption = "Start") {
    EXPECT_EQ(page.button->text(), caption) << page.name;
    for (QGroupBox* group : page.runGroups)
      EXPECT_TRUE(group->isEnabledTo(page.sheet)) << page.name;
  }

  void ExpectRunning(const Page& page) {
    EXPECT_EQ(page.button->text(), "Stop") << page.name;
    for (QGroupBox* group : page.runGroups)
      EXPECT_FALSE(group->isEnabledTo(page.sheet))
          << page.name << " " << group->title().toStdString();
    for (QGroupBox* group : page.keptGroups)
      EXPECT_TRUE(group->isEnabledTo(page.sheet))
          << page.name << " " << group->title().toStdString();
  }

  int ticks = 0;  // timeouts of Timer1, counted after its handler ran
};
