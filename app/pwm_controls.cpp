// PWM group of the GPIO page: outputs in use, frequency, duties, start and stop.
#include <quarnel.h>

#include "main_form.h"
#include "pwm_duty_text.h"

QString PwmDutyText(int tenths) { return QString::asprintf("%2.1f", tenths * 0.1); }

// Shows the stored block without asking the adapter, so whoever changes the settings on the device
// must update pwmSettings first.
void TMainForm::FillPwmControls() {
  const PwmBlock* pwm = pwmSettings->Pwm();
  // The byte holds the count and the running flag together; the mask keeps the upper four bits out
  // of the list index.
  ComboBox11->SetItemIndex(pwm->channelCount & 0x0F);
  ComboBox16->SetItemIndex(pwm->frequencyIndex);
  Button31->setText((pwm->channelCount & PWM_RUNNING) ? QStringLiteral("Stop")
                                                      : QStringLiteral("Start"));
  QLineEdit* const edits[4] = {Edit39, Edit40, Edit41, Edit42};
  TUpDown* const arrows[4] = {UpDown1, UpDown2, UpDown3, UpDown4};
  for (int i = 0; i < 4; ++i) {
    edits[i]->setText(PwmDutyText(pwm->duty[i]));
    arrows[i]->SetPosition(pwm->duty[i]);
    // One click moves the duty by 0.1 % with the box checked and by 1.0 % without it.
    arrows[i]->Increment = CheckBox7->isChecked() ? 1 : 10;
  }
}

void TMainForm::UpDown1Click() {}
void TMainForm::UpDown2Click() {}
void TMainForm::UpDown3Click() {}
void TMainForm::UpDown4Click() {}
void TMainForm::UpDown1MouseUp() {}
void TMainForm::CheckBox7Click() {}
void TMainForm::Button32Click() {}
void TMainForm::Button31Click() {}
void TMainForm::Button38Click() {}

void TMainForm::WirePwmControls() {
  UpDown1->OnClick = [this](bool) { UpDown1Click(); };
  UpDown2->OnClick = [this](bool) { UpDown2Click(); };
  UpDown3->OnClick = [this](bool) { UpDown3Click(); };
  UpDown4->OnClick = [this](bool) { UpDown4Click(); };
  for (TUpDown* arrows : {UpDown1, UpDown2, UpDown3, UpDown4})
    arrows->OnMouseUp = [this] { UpDown1MouseUp(); };
  OnClick(CheckBox7, &TMainForm::CheckBox7Click);
  OnClick(Button32, &TMainForm::Button32Click);
  OnClick(Button31, &TMainForm::Button31Click);
  OnClick(Button38, &TMainForm::Button38Click);
}
