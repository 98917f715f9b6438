// The PWM group of the GPIO page on a simulated adapter: duty steps, the
// configuration sent on "Set" and on releasing an arrow, start and stop, and
// the reset that refreshes the whole page.
#include <quarnel.h>

#include "gpio_sim_fixture.h"

using plovixsim::Bytes;

namespace {

// The index runs from 0 to 3 and is not checked. The order must match that in Arrows, since the
// tests pair both by index.
QLineEdit* DutyEdit(TMainForm& form, int i) {
  QLineEdit* const edits[4] = {form.Edit39, form.Edit40, form.Edit41, form.Edit42};
  return edits[i];
}

TUpDown* Arrows(TMainForm& form, int i) {
  TUpDown* const arrows[4] = {form.UpDown1, form.UpDown2, form.UpDown3, form.UpDown4};
  return arrows[i];
}

// The SetPWMConfig request for these values, duties low byte first.
Bytes ConfigFrame(std::uint8_t frequency, std::uint8_t count, const std::uint16_t (&duty)[4]) {
  // The frequency comes before the count, the reverse of ShowPwm's parameters. For (10, 4, {100,
  // 1000, 300, 5}) the bytes after the two codes are 0A 04 64 00 E8 03 2C 01 05 00.
  Bytes frame = {MOD_PWM, SUB_SET_CONFIG, frequency, count};
  for (std::uint16_t d : duty) {
    frame.push_back(std::uint8_t(d & 0xFF));
    frame.push_back(std::uint8_t(d >> 8));
  }
  return frame;
}

}  // namespace

// The two helpers set up opposite sides: ShowPwm changes the window's record and controls without
// telling the adapter, while RunOnAdapter changes the adapter without the window. A test that
// needs both to agree after ShowPwm presses Button32 to send the values.
class PwmControlsTest : public GpioPageTest {
 protected:
  // Shows a PWM block in the group as a refresh does.
  void ShowPwm(std::uint8_t count, std::uint8_t frequency, const std::uint16_t (&duty)[4]) {
    PwmBlock* pwm = form->pwmSettings->Pwm();
    pwm->channelCount = count;
    pwm->frequencyIndex = frequency;
    std::copy(std::begin(duty), std::end(duty), pwm->duty);
    form->FillPwmControls();
  }

  // Starts the outputs on the adapter before the window connects.
  void RunOnAdapter(std::uint8_t frequency, std::uint8_t count, const std::uint16_t (&duty)[4]) {
    // The helper opens the device under an index of its own and closes it again before the window
    // connects. A failed ASSERT here leaves just the helper, and the calling test runs on.
    const std::uint8_t index = TAQIO_OpenDevice();
    ASSERT_NE(index, NO_DEVICE);
    EXPECT_TRUE(TAQIO_SetPWMConfig(index, frequency, count, duty));
    EXPECT_TRUE(TAQIO_StartPWM(index));
    TAQIO_CloseDevice(index);
  }
};

TEST_F(PwmControlsTest, ArrowClicksShowTheDutyInStepsOfFineOrCoarseAndSendNothing) {
  struct Case {
    bool fine;
    bool up;
    const char* shown;  // from 50.0
  };
  // A fine step is 1 and a coarse one 10 in tenths of a percent, so 500 becomes 501 or 499, 510 or
  // 490.
  const Case cases[] = {
      {true, true, "50.1"}, {true, false, "49.9"}, {false, true, "51.0"}, {false, false, "49.0"}};
  ConnectAndShowGpio();
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) {
      // Refilling before every step returns all duties to 50.0; otherwise the steps of earlier
      // passes would add up.
      ShowPwm(4, 7, {500, 500, 500, 500});
      // click() toggles the box, so it is called only when the state has to change.
      if (form->CheckBox7->isChecked() != c.fine) form->CheckBox7->click();
      Arrows(*form, i)->Step(c.up);
      for (int j = 0; j < 4; ++j)
        EXPECT_EQ(DutyEdit(*form, j)->text(), QString::fromLatin1(j == i ? c.shown : "50.0"))
            << "fine " << c.fine << ", up " << c.up << ", arrow " << i << ", edit " << j;
    }
  }
  EXPECT_TRUE(ControlFrames().empty());
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST_F(PwmControlsTest, AHeldArrowRepeatsToItsEndAndTheReleaseSendsOnce) {
  ConnectAndShowGpio();
  ShowPwm(4, 10, {100, 950, 300, 5});
  int steps = 0;
  // The form's own handler is kept and called from the wrapper, so the steps are counted while the
  // page still reacts to them.
  const auto click = form->UpDown2->OnClick;
  form->UpDown2->OnClick = [&](bool up) {
    ++steps;
    click(up);
  };
  PressArrow(form->UpDown2, true);
  // 950 to 1000 in five steps, and the arrow still held at the end.
  ASSERT_TRUE(WaitFor([&] { return steps >= 8; }));
  // At least eight steps ran where five reach the end, so the later ones must have left the
  // position at 1000.
  EXPECT_EQ(form->UpDown2->Position(), 1000);
  EXPECT_EQ(form->Edit40->text(), QStringLiteral("100.0"));
  EXPECT_TRUE(ControlFrames().empty());
  ReleaseArrow(form->UpDown2, true);
  // The release sends the whole configuration, with the duties of the arrows that were not touched
  // too.
  EXPECT_EQ(ControlFrames(), (std::vector<Bytes>{ConfigFrame(10, 4, {100, 1000, 300, 5})}));
  EXPECT_TRUE(seams.messages.isEmpty());

  // The other end: 5 down by 10 stops at 0.
  Forget();
  PressArrow(form->UpDown4, false);
  ReleaseArrow(form->UpDown4, false);
  // The 1000 of the second channel is still there from the first release, as the page was not
  // refilled in between.
  EXPECT_EQ(ControlFrames(), (std::vector<Bytes>{ConfigFrame(10, 4, {100, 1000, 300, 0})}));
  EXPECT_EQ(form->Edit42->text(), QStringLiteral("0.0"));

  const PwmBlock* pwm = form->pwmSettings->Pwm();
  EXPECT_EQ(pwm->channelCount, 4);
  EXPECT_EQ(pwm->frequencyIndex, 10);
  EXPECT_EQ(pwm->duty[1], 1000);
  EXPECT_EQ(pwm->duty[3], 0);
  // The record above shows what the window stored; this snapshot shows separately what the adapter
  // accepted.
  const auto adapter = Adapter();
  EXPECT_EQ(adapter.pwmChannelCount, 4);
  EXPECT_EQ(adapter.pwmFrequencyIndex, 10);
  EXPECT_EQ(adapter.pwmDuty, (std::array<std::uint16_t, 4>{100, 1000, 300, 0}));
}

TEST_F(PwmControlsTest, OutputsRunningAtConnectionShowStopAndTheButtonStopsThem) {
  // The outputs must run before the window connects, because the connection is what brings their
  // state into the record.
  RunOnAdapter(5, 3, {1000, 500, 0, 100});
  ConnectAndShowGpio();
  EXPECT_EQ(form->pwmSettings->Pwm()->channelCount, 0x83);
  EXPECT_EQ(form->ComboBox11->currentText(), QStringLiteral("3"));
  EXPECT_EQ(form->ComboBox16->currentText(), QStringLiteral("10K"));
  EXPECT_EQ(form->Button31->text(), QStringLiteral("Stop"));
  EXPECT_EQ(form->Edit39->text(), QStringLiteral("100.0"));

  form->Button31->click();
  EXPECT_EQ(ControlFrames(), (std::vector<Bytes>{{MOD_PWM, SUB_STOP}}));
  EXPECT_FALSE(Adapter().pwmRunning);
  EXPECT_EQ(form->Button31->text(), QStringLiteral("Start"));
  // Stopping clears bit 7 and leaves the count: 0x83 becomes 0x03.
  EXPECT_EQ(form->pwmSettings->Pwm()->channelCount, 0x03);
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST_F(PwmControlsTest, SetWhileRunningClearsTheFlagButKeepsTheCaption) {
  RunOnAdapter(0, 1, {500, 0, 0, 0});
  ConnectAndShowGpio();
  form->ComboBox11->SetItemIndex(2);
  form->Button32->click();
  EXPECT_EQ(seams.messages, QStringList{"Set Ok"});
  // Set stores the list index as the count, so 0x81 becomes 0x02 without the running flag. The
  // caption is not touched by it, and the adapter keeps running with two channels.
  EXPECT_EQ(form->pwmSettings->Pwm()->channelCount, 0x02);
  EXPECT_EQ(form->Button31->text(), QStringLiteral("Stop"));
  EXPECT_TRUE(Adapter().pwmRunning);
  EXPECT_EQ(Adapter().pwmChannelCount, 2);

  // The record says stopped, so the button starts, and only the next press stops.
  Forget();
  form->Button31->click();
  EXPECT_EQ(form->Button31->text(), QStringLiteral("Stop"));
  // The button goes by bit 7 of the record, not by its caption: at 0x02 it sends a start and sets
  // the bit, and at 0x82 it sends a stop.
  EXPECT_EQ(form->pwmSettings->Pwm()->channelCount, 0x82);
  form->Button31->click();
  EXPECT_EQ(form->Button31->text(), QStringLiteral("Start"));
  EXPECT_EQ(ControlFrames(), (std::vector<Bytes>{{MOD_PWM, SUB_START}, {MOD_PWM, SUB_STOP}}));
  EXPECT_FALSE(Adapter().pwmRunning);
}

TEST_F(PwmControlsTest, AListWithoutASelectedItemTravelsAndIsStoredAs0xFF) {
  ConnectAndShowGpio();
  ShowPwm(2, 3, {10, 20, 30, 40});
  // This brings the adapter to count 2 and frequency index 3, the values the last check expects it
  // to have kept.
  form->Button32->click();
  Forget();
  form->ComboBox16->SetText(QStringLiteral("40K"));  // typed: no item selected
  PressArrow(form->UpDown1, true);
  ReleaseArrow(form->UpDown1, true);
  // An item index of -1 becomes 0xFF as a byte. The coarse step on the first arrow takes its duty
  // from 10 to 20.
  EXPECT_EQ(ControlFrames(), (std::vector<Bytes>{ConfigFrame(0xFF, 2, {20, 20, 30, 40})}));
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(form->pwmSettings->Pwm()->frequencyIndex, 0xFF);

  Forget();
  form->ComboBox11->SetText(QStringLiteral("5"));
  form->Button32->click();
  EXPECT_EQ(ControlFrames(), (std::vector<Bytes>{ConfigFrame(0xFF, 0xFF, {20, 20, 30, 40})}));
  EXPECT_EQ(form->pwmSettings->Pwm()->channelCount, 0xFF);
  // The adapter keeps the configuration it had: it refuses one out of range.
  EXPECT_EQ(Adapter().pwmFrequencyIndex, 3);
}

TEST_F(PwmControlsTest, FailedCallsChangeNothingAndOnlyTheReleaseSaysSo) {
  ConnectAndShowGpio();
  // The record says running with one channel, which puts "Stop" on the button; a stop that fails
  // must leave both as they are.
  ShowPwm(0x81, 4, {100, 200, 300, 400});
  // The adapter is pulled; the window learns of it only when its notice is
  // handled, so until then every call fails.
  ASSERT_TRUE(sim.Unplug(serial));
  form->ComboBox11->SetItemIndex(3);
  form->UpDown1->Step(true);
  PressArrow(form->UpDown2, true);
  ReleaseArrow(form->UpDown2, true);
  EXPECT_EQ(seams.messages, QStringList{"Fail to config PWM!"});
  for (QPushButton* button : {form->Button32, form->Button31, form->Button38}) {
    // Clearing before each press ties a message that does appear to the button that caused it.
    seams.messages.clear();
    button->click();
    EXPECT_TRUE(seams.messages.isEmpty()) << button->objectName().toStdString();
  }
  const PwmBlock* pwm = form->pwmSettings->Pwm();
  EXPECT_EQ(pwm->channelCount, 0x81);
  // The record changes only after a call that succeeded, so it holds 100 and 200 while the arrows
  // already stand at 110 and 210.
  EXPECT_EQ(pwm->duty[0], 100);
  EXPECT_EQ(pwm->duty[1], 200);
  EXPECT_EQ(form->Button31->text(), QStringLiteral("Stop"));
  // Nothing was refreshed: the user's values stay.
  EXPECT_EQ(form->ComboBox11->ItemIndex(), 3);
  EXPECT_EQ(form->UpDown1->Position(), 110);
  EXPECT_EQ(form->UpDown2->Position(), 210);
}

TEST_F(PwmControlsTest, ResetShowsTheAdaptersPwmAndReplacesEveryUnappliedEdit) {
  ConnectAndShowGpio();
  ShowPwm(2, 3, {10, 20, 30, 40});
  // The adapter gets values other than zero first, so the zeros after the reset are a real change.
  form->Button32->click();
  Forget();
  // Edits on the whole page, none sent.
  form->ComboBox11->SetItemIndex(4);
  form->UpDown3->Step(true);
  // The three boxes are set to the opposite of what the last checks expect, so a refresh that
  // skips one of them is noticed.
  form->CheckBox5->setChecked(true);
  form->CheckBox12->setChecked(false);
  form->CheckBox23->setChecked(true);

  form->Button38->click();
  EXPECT_TRUE(seams.messages.isEmpty());
  // The reset is followed by a read of the configuration, so the controls show what the adapter
  // reports.
  EXPECT_EQ(ControlFrames(), (std::vector<Bytes>{{MOD_PWM, SUB_RESET}, {MOD_PWM, SUB_GET_CONFIG}}));
  const PwmBlock* pwm = form->pwmSettings->Pwm();
  EXPECT_EQ(pwm->channelCount, 0);
  EXPECT_EQ(pwm->frequencyIndex, 0);
  EXPECT_EQ(form->ComboBox11->ItemIndex(), 0);
  EXPECT_EQ(form->ComboBox16->currentText(), QStringLiteral("1K"));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(DutyEdit(*form, i)->text(), QStringLiteral("0.0")) << i;
    EXPECT_EQ(Arrows(*form, i)->Position(), 0) << i;
  }
  EXPECT_FALSE(form->CheckBox5->isChecked());
  EXPECT_TRUE(form->CheckBox12->isChecked());
  EXPECT_FALSE(form->CheckBox23->isChecked());
}
