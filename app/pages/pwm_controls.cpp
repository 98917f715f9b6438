// PWM group of the GPIO page: outputs in use, frequency, duties, start and stop.
#include <quarnel.h>

#include <algorithm>

#include "main_form.h"
#include "text/pwm_duty_text.h"
#include "widgets/ui_seams.h"

namespace {

// Sends the count, the frequency and the four duties as the controls stand
// and, when the call succeeds, stores them in pwmSettings.
bool SendPwmConfig(TMainForm& form) {
  // The duties come from the arrows' positions, not from the texts beside them, which only display
  // the value.
  const std::uint16_t duty[4] = {static_cast<std::uint16_t>(form.UpDown1->Position()),
                                 static_cast<std::uint16_t>(form.UpDown2->Position()),
                                 static_cast<std::uint16_t>(form.UpDown3->Position()),
                                 static_cast<std::uint16_t>(form.UpDown4->Position())};
  // A list without a selected item (index -1) travels and is stored as 0xFF.
  const auto frequencyIndex = static_cast<std::uint8_t>(form.ComboBox16->ItemIndex());
  const auto channelCount = static_cast<std::uint8_t>(form.ComboBox11->ItemIndex());
  if (!TAQIO_SetPWMConfig(form.deviceIndex, frequencyIndex, channelCount, duty)) return false;
  // The whole byte is the count, so PWM_RUNNING reads clear; the caption keeps its text.
  PwmBlock* pwm = form.pwmSettings->Pwm();
  pwm->channelCount = channelCount;
  pwm->frequencyIndex = frequencyIndex;
  std::copy(std::begin(duty), std::end(duty), pwm->duty);
  return true;
}

}  // namespace

void TMainForm::FillPwmControls() {
  const PwmBlock* pwm = pwmSettings->Pwm();
  // Only the low four bits select the item; the same byte also carries the PWM_RUNNING flag tested
  // below.
  ComboBox11->SetItemIndex(pwm->channelCount & 0x0F);
  ComboBox16->SetItemIndex(pwm->frequencyIndex);
  Button31->setText((pwm->channelCount & PWM_RUNNING) ? QStringLiteral("Stop")
                                                      : QStringLiteral("Start"));
  QLineEdit* const edits[4] = {Edit39, Edit40, Edit41, Edit42};
  TUpDown* const arrows[4] = {UpDown1, UpDown2, UpDown3, UpDown4};
  for (int i = 0; i < 4; ++i) {
    edits[i]->setText(PwmDutyText(pwm->duty[i]));
    // The position has to follow the record together with the text, because the next send reads
    // the positions.
    arrows[i]->SetPosition(pwm->duty[i]);
    arrows[i]->Increment = CheckBox7->isChecked() ? 1 : 10;
  }
}

// A click only redraws the text. Sending is left to the mouse release, handled by UpDown1MouseUp.
void TMainForm::UpDown1Click() { Edit39->setText(PwmDutyText(UpDown1->Position())); }
void TMainForm::UpDown2Click() { Edit40->setText(PwmDutyText(UpDown2->Position())); }
void TMainForm::UpDown3Click() { Edit41->setText(PwmDutyText(UpDown3->Position())); }
void TMainForm::UpDown4Click() { Edit42->setText(PwmDutyText(UpDown4->Position())); }

// Shared by all four arrows. It sends the whole group, so changes in the count and frequency lists
// go out as well, even if Button32 was not pressed. After a failure the record keeps the old
// duties while the arrow and its text show the new one.
void TMainForm::UpDown1MouseUp() {
  if (!SendPwmConfig(*this)) ShowMessage(QStringLiteral("Fail to config PWM!"));
}

void TMainForm::CheckBox7Click() {
  for (TUpDown* arrows : {UpDown1, UpDown2, UpDown3, UpDown4})
    arrows->Increment = CheckBox7->isChecked() ? 1 : 10;
}

void TMainForm::Button32Click() {
  if (SendPwmConfig(*this)) ShowMessage(QStringLiteral("Set Ok"));
}

// The flag in the record decides between start and stop, not the caption. An accepted
// configuration clears the flag, so the next click starts the outputs even if the button still
// reads "Stop".
void TMainForm::Button31Click() {
  PwmBlock* pwm = pwmSettings->Pwm();
  if (pwm->channelCount & PWM_RUNNING) {
    // A refused call leaves both caption and flag as they were, so the two change only together
    // here.
    if (!TAQIO_StopPWM(deviceIndex)) return;
    Button31->setText(QStringLiteral("Start"));
    // Clears the flag alone; the count in the same byte survives for the next fill.
    pwm->channelCount &= std::uint8_t(~PWM_RUNNING);
  } else {
    if (!TAQIO_StartPWM(deviceIndex)) return;
    Button31->setText(QStringLiteral("Stop"));
    pwm->channelCount |= PWM_RUNNING;
  }
}

void TMainForm::Button38Click() {
  // The record is reloaded from the adapter before the refresh redraws the page from it. If the
  // reset is refused, record and controls stay untouched.
  if (!TAQIO_ResetDevice(deviceIndex, MOD_PWM)) return;
  PwmBlock* pwm = pwmSettings->Pwm();
  TAQIO_GetPWMConfig(deviceIndex, &pwm->frequencyIndex, &pwm->channelCount, pwm->duty);
  RefreshActivePage();
}

void TMainForm::WirePwmControls() {
  UpDown1->OnClick = [this](bool) { UpDown1Click(); };
  UpDown2->OnClick = [this](bool) { UpDown2Click(); };
  UpDown3->OnClick = [this](bool) { UpDown3Click(); };
  UpDown4->OnClick = [this](bool) { UpDown4Click(); };
  // One release handler is enough for the four arrows, since each send carries all the duties; the
  // click handlers differ because each writes its own text box.
  for (TUpDown* arrows : {UpDown1, UpDown2, UpDown3, UpDown4})
    arrows->OnMouseUp = [this] { UpDown1MouseUp(); };
  OnClick(CheckBox7, &TMainForm::CheckBox7Click);
  OnClick(Button32, &TMainForm::Button32Click);
  OnClick(Button31, &TMainForm::Button31Click);
  OnClick(Button38, &TMainForm::Button38Click);
}
