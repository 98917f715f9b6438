// Operation modes of the three pages: manual, timer and trigger repetition of
// the page's action. Each page is one row of OperationPages; every handler is
// written once over the row of the shown page (or of its own button).
//
// clang-format off
//   state    event          condition                next     effect
//   idle     Start          another operation runs   idle     "Please first stop other operation!"
//   idle     Start          timer, period 0          idle     the page's zero-period message
//   idle     Start          timer, period not 0      timer    Timer1 on, running, "Stop"
//   idle     Start          trigger, no AD variant   idle     "The device do not support trigger!"
//   idle     Start          trigger, arming refused  idle     "Fail to start trigger!"
//   idle     Start          trigger, armed           trigger  running, "Stop"
//   any      tick           -                        same     Timer1 off, shown page's action, on
//   any      trigger event  re-armed                 same     shown page's action, then re-armed
//   any      trigger event  re-arming refused        idle     "Fail to start trigger!", ended
//   running  Stop           "Timer" checked          idle     Timer1 off, ended, "Start"
//   running  Stop           else, disarmed           idle     ended, "Start" (SPI: Timer1 off)
//   running  Stop           else, disarm refused     same     "Fail to exit trigger!"
//   any      disconnection  or the adapter removed   idle     Timer1 off, all ended, "Start"
// clang-format on
//
// The state "running" is timer or trigger. The effect "running" sets the
// record's `running` and disables the page's run groups; "ended" clears it and
// enables them again. A running operation's action runs only while its page
// is shown. Everything runs on the user-interface thread.
#include <quarnel.h>

#include "main_form.h"
#include "text/period_text.h"
#include "widgets/ui_seams.h"

namespace {

constexpr std::size_t kI2cPage = 0;
constexpr std::size_t kSpiPage = 1;
constexpr std::size_t kAdcPage = 2;

// What each mode enables on the page; the GPIO page has neither action
// radios nor data buttons, and its button serves manual mode too.
struct ModeStates {
  bool period;
  bool actionRadios;
  bool dataButtons;
  bool button;
  bool edge;
};

constexpr ModeStates StatesOf(OperationMode mode) {
  switch (mode) {
    case OperationMode::kManual:
      return {false, false, true, false, false};
    case OperationMode::kTimer:
      return {true, true, false, true, false};
    case OperationMode::kTrigger:
      break;
  }
  return {false, true, true, true, true};
}

}  // namespace

void TMainForm::BuildOperationPages() {
  operationPages_ = {{
      {.sheet = I2C,
       .record = i2cSettings.get(),
       .timer = RadioButton8,
       .period = Edit20,
       .edge = ComboBox3,
       .read = RadioButton6,
       .write = RadioButton7,
       .button = Button10,
       .dataButtons = {Button1, Button2, Button5, Button3, Button4, Button6},
       .runGroups = {GroupBox2, GroupBox3, GroupBox4, GroupBox5, GroupBox6},
       .zeroPeriodMessage = QStringLiteral("Please set duty of timer"),
       .periodByStrToInt = false,
       .readAction = &TMainForm::Button1Click,
       .writeAction = &TMainForm::Button3Click,
       .stopEndsTimer = false},
      {.sheet = SPI,
       .record = spiSettings.get(),
       .timer = RadioButton13,
       .period = Edit23,
       .edge = ComboBox4,
       .read = RadioButton16,
       .write = RadioButton17,
       .button = Button11,
       .dataButtons = {Button12, Button13, Button14, Button15, Button16, Button17},
       .runGroups = {GroupBox1, GroupBox7, GroupBox11, GroupBox13},
       .zeroPeriodMessage = QStringLiteral("Please set the duby of timer"),
       .periodByStrToInt = false,
       .readAction = &TMainForm::Button12Click,
       .writeAction = &TMainForm::Button15Click,
       .stopEndsTimer = true},
      {.sheet = GPIO,
       .record = adcSettings.get(),
       .timer = RadioButton11,
       .period = Edit45,
       .edge = ComboBox17,
       .read = nullptr,
       .write = nullptr,
       .button = Button33,
       .dataButtons = {},
       .runGroups = {GroupBox30, GroupBox32},
       .zeroPeriodMessage = QStringLiteral("Please set the period of timer!"),
       .periodByStrToInt = true,
       .readAction = &TMainForm::ReadAdcSamples,
       .writeAction = &TMainForm::ReadAdcSamples,
       .stopEndsTimer = false},
  }};
}

void TMainForm::ShowModeStates(OperationMode mode) {
  const ModeStates states = StatesOf(mode);
  for (const OperationPage& page : operationPages_) {
    if (page.sheet != PageControl1->currentWidget()) continue;
    page.period->setEnabled(states.period);
    page.edge->setEnabled(states.edge);
    if (!page.read) return;
    page.read->setEnabled(states.actionRadios);
    page.write->setEnabled(states.actionRadios);
    for (QWidget* button : page.dataButtons) button->setEnabled(states.dataButtons);
    page.button->setEnabled(states.button);
  }
}

void TMainForm::RadioButton9Click() { ShowModeStates(OperationMode::kManual); }
void TMainForm::RadioButton8Click() { ShowModeStates(OperationMode::kTimer); }
void TMainForm::RadioButton5Click() { ShowModeStates(OperationMode::kTrigger); }

void TMainForm::StartOperation(const OperationPage& page) {
  for (const OperationPage& other : operationPages_) {
    if (other.record != page.record && other.record->running) {
      ShowMessage(QStringLiteral("Please first stop other operation!"));
      return;
    }
  }
  if (page.timer->isChecked()) {
    std::int32_t period = 0;
    if (page.periodByStrToInt) {
      const std::optional<std::int32_t> value = StrToInt(page.period->text());
      if (!value) {
        ShowMessage(InvalidIntegerMessage(page.period->text()));
        return;
      }
      period = *value;
    } else {
      period = NarrowPeriodValue(page.period->text());
    }
    if (period == 0) {
      ShowMessage(page.zeroPeriodMessage);
      return;
    }
    Timer1->setInterval(TimerInterval(period));
    Timer1->start();
  } else {
    if (!adVariant) {
      ShowMessage(QStringLiteral("The device do not support trigger!"));
      return;
    }
    if (!TAQIO_WaitForTrig(deviceIndex)) {
      ShowMessage(QStringLiteral("Fail to start trigger!"));
      return;
    }
    // Ticks belong to timer operations: a tick whose action outlived the
    // connection switched Timer1 on again, and a trigger operation runs on events alone.
    Timer1->stop();
  }
  page.record->running = true;
  for (QGroupBox* group : page.runGroups) group->setEnabled(false);
  page.button->setText(QStringLiteral("Stop"));
}

void TMainForm::StopOperation(const OperationPage& page) {
  // The mode is not recorded: the radio as it stands now decides.
  if (page.timer->isChecked()) {
    Timer1->stop();
  } else if (!TAQIO_ExitTrig(deviceIndex)) {
    ShowMessage(QStringLiteral("Fail to exit trigger!"));
    return;
  }
  EndOperation(page);
  if (page.stopEndsTimer) Timer1->stop();
}

void TMainForm::EndOperation(const OperationPage& page) {
  page.record->running = false;
  for (QGroupBox* group : page.runGroups) group->setEnabled(true);
  page.button->setText(QStringLiteral("Start"));
}

void TMainForm::StartOrStop(const OperationPage& page) {
  page.record->running ? StopOperation(page) : StartOperation(page);
}

void TMainForm::Button10Click() { StartOrStop(operationPages_[kI2cPage]); }
void TMainForm::Button11Click() { StartOrStop(operationPages_[kSpiPage]); }

void TMainForm::Button33Click() {
  const OperationPage& page = operationPages_[kAdcPage];
  if (page.record->running) {
    StopOperation(page);
    return;
  }
  if (adcSettings->Adc()->channelMask == 0) {
    ShowMessage(QStringLiteral("Please first select a ADC channel!"));
    return;
  }
  // Manual mode: one sample, whatever else runs.
  if (RadioButton15->isChecked()) {
    ReadAdcSamples();
    return;
  }
  StartOperation(page);
}

void TMainForm::RunShownAction() {
  if (actionRunning_) return;
  for (const OperationPage& page : operationPages_) {
    if (page.sheet != PageControl1->currentWidget()) continue;
    if (!page.record->running) return;
    // "Read" or "Write" is read at every action, so a change during a run takes effect.
    const auto action = !page.read || page.read->isChecked() ? page.readAction : page.writeAction;
    actionRunning_ = true;
    try {
      (this->*action)();
    } catch (...) {
      // The exception ends this tick or trigger step (the application object
      // shows it); the operation runs on, and later steps run their actions.
      actionRunning_ = false;
      throw;
    }
    actionRunning_ = false;
    return;
  }
}

void TMainForm::Timer1Timer() {
  // Off during the action and its boxes: the next tick comes one full period after it.
  Timer1->stop();
  RunShownAction();
  Timer1->start();
}

void TMainForm::RunTriggerAction() {
  RunShownAction();
  // Armed again after every event, also with another page shown or nothing running.
  if (TAQIO_WaitForTrig(deviceIndex)) return;
  ShowMessage(QStringLiteral("Fail to start trigger!"));
  for (const OperationPage& page : operationPages_) {
    if (page.record->running) {
      EndOperation(page);
      return;
    }
  }
}

void TMainForm::ComboBox3Change(TComboBox* sender) {
  const int edge = sender->ItemIndex();
  // Typed text leaves the box without a selected item: that names no edge, so
  // nothing is sent and the adapter keeps the edge it last accepted.
  if (edge < 0) return;
  if (TAQIO_TrigSetConfig(deviceIndex, static_cast<std::uint8_t>(edge)))
    trigSettings->config1 = static_cast<std::uint8_t>(edge);
  else
    ShowMessage(QStringLiteral("Fail to set the trigger!"));
}

void TMainForm::WireOperationModes() {
  for (QRadioButton* radio : {RadioButton9, RadioButton14, RadioButton15})
    OnClick(radio, &TMainForm::RadioButton9Click);
  for (QRadioButton* radio : {RadioButton8, RadioButton13, RadioButton11})
    OnClick(radio, &TMainForm::RadioButton8Click);
  for (QRadioButton* radio : {RadioButton5, RadioButton10, RadioButton19})
    OnClick(radio, &TMainForm::RadioButton5Click);
  OnClick(Button10, &TMainForm::Button10Click);
  OnClick(Button11, &TMainForm::Button11Click);
  OnClick(Button33, &TMainForm::Button33Click);
  for (TComboBox* edge : {ComboBox3, ComboBox4, ComboBox17})
    edge->OnChange = [this, edge] { ComboBox3Change(edge); };
}
