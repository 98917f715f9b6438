// GPIO page: ADC channel configuration and samples, pin directions and levels,
// and the interlock that withdraws pins in ADC use from GPIO use.
#include "main_form.h"

namespace {

// The pin bit (J7-03 = bit 7 .. J7-10 = bit 0) of an input list's item, or 0
// for "Int temp.", "VDD", "VREF", "GND" and a list without a selected item.
std::uint8_t PinBitOf(int itemIndex) {
  return itemIndex >= 0 && itemIndex <= 7 ? std::uint8_t(0x80 >> itemIndex) : 0;
}

}  // namespace

void TMainForm::FillAdcControls() {
  const AdcBlock* adc = adcSettings->Adc();
  QCheckBox* const channels[4] = {CheckBox3, CheckBox4, CheckBox5, CheckBox6};
  TComboBox* const positives[4] = {ComboBox5, ComboBox6, ComboBox7, ComboBox8};
  TComboBox* const negatives[4] = {ComboBox18, ComboBox19, ComboBox20, ComboBox21};
  for (int n = 0; n < 4; ++n) {
    channels[n]->setChecked((adc->channelMask >> n) & 1);
    positives[n]->SetItemIndex(adc->inputs[n] >> 4);
    negatives[n]->SetItemIndex(adc->inputs[n] & 0x0F);
  }
}

std::uint8_t TMainForm::AdcPinMask() {
  QCheckBox* const channels[4] = {CheckBox3, CheckBox4, CheckBox5, CheckBox6};
  TComboBox* const positives[4] = {ComboBox5, ComboBox6, ComboBox7, ComboBox8};
  TComboBox* const negatives[4] = {ComboBox18, ComboBox19, ComboBox20, ComboBox21};
  std::uint8_t mask = 0;
  for (int n = 0; n < 4; ++n) {
    if (channels[n]->isChecked())
      mask |= PinBitOf(positives[n]->ItemIndex()) | PinBitOf(negatives[n]->ItemIndex());
  }
  return mask;
}

void TMainForm::FillGpioControls() {
  const std::uint8_t adcPins = AdcPinMask();
  const std::uint8_t undriven = adcPins | gpioSettings->config0;
  for (int pin = 0; pin < 8; ++pin) {
    const PinBoxes boxes = Pins(pin);
    boxes.direction->setChecked(gpioSettings->config0 & boxes.bit);
    boxes.direction->setEnabled(!(adcPins & boxes.bit));
    boxes.value->setChecked(gpioSettings->config1 & boxes.bit);
    boxes.value->setEnabled(!(undriven & boxes.bit));
  }
}

void TMainForm::ReadAdcSamples() {}
void TMainForm::Button39Click() {}
void TMainForm::Button40Click() {}
void TMainForm::Button34Click() {}
void TMainForm::Button36Click() {}
void TMainForm::Button28Click() {}
void TMainForm::Button35Click() {}
void TMainForm::Button29Click() {}
void TMainForm::Button30Click() {}

void TMainForm::WireGpioPage() {
  OnClick(Button39, &TMainForm::Button39Click);
  OnClick(Button40, &TMainForm::Button40Click);
  OnClick(Button34, &TMainForm::Button34Click);
  OnClick(Button36, &TMainForm::Button36Click);
  OnClick(Button28, &TMainForm::Button28Click);
  OnClick(Button35, &TMainForm::Button35Click);
  OnClick(Button29, &TMainForm::Button29Click);
  OnClick(Button30, &TMainForm::Button30Click);
}
