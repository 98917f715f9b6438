// GPIO page: ADC channel configuration and samples, pin directions and levels,
// and the interlock that withdraws pins in ADC use from GPIO use.
#include <quarnel.h>

#include <algorithm>
#include <array>
#include <bit>

#include "files/sample_file.h"
#include "main_form.h"
#include "text/adc_sample_line.h"
#include "widgets/ui_seams.h"

namespace {

constexpr int kAdcChannels = 4;

// The controls of one ADC channel: its enable box and its two input lists.
struct AdcChannelControls {
  QCheckBox* enabled;
  TComboBox* positive;
  TComboBox* negative;
};

std::array<AdcChannelControls, kAdcChannels> AdcChannels(const TMainForm& form) {
  return {{{form.CheckBox3, form.ComboBox5, form.ComboBox18},
           {form.CheckBox4, form.ComboBox6, form.ComboBox19},
           {form.CheckBox5, form.ComboBox7, form.ComboBox20},
           {form.CheckBox6, form.ComboBox8, form.ComboBox21}}};
}

// The pin bit (J7-03 = bit 7 .. J7-10 = bit 0) of an input list's item, or 0
// for "Int temp.", "VDD", "VREF", "GND" and a list without a selected item.
std::uint8_t PinBitOf(int itemIndex) {
  return itemIndex >= 0 && itemIndex <= 7 ? std::uint8_t(0x80 >> itemIndex) : 0;
}

// An input selector from the two lists' item indexes: positive x 16 +
// negative, modulo 256, a list without a selected item counting as -1.
std::uint8_t AdcSelector(int positiveIndex, int negativeIndex) {
  return static_cast<std::uint8_t>(positiveIndex * 16 + negativeIndex);
}

}  // namespace

void TMainForm::FillAdcControls() {
  const AdcBlock* adc = adcSettings->Adc();
  const auto channels = AdcChannels(*this);
  for (int n = 0; n < kAdcChannels; ++n) {
    channels[n].enabled->setChecked((adc->channelMask >> n) & 1);
    channels[n].positive->SetItemIndex(adc->inputs[n] >> 4);
    channels[n].negative->SetItemIndex(adc->inputs[n] & 0x0F);
  }
}

std::uint8_t TMainForm::AdcPinMask() {
  std::uint8_t mask = 0;
  for (const AdcChannelControls& channel : AdcChannels(*this)) {
    if (channel.enabled->isChecked())
      mask |= PinBitOf(channel.positive->ItemIndex()) | PinBitOf(channel.negative->ItemIndex());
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

void TMainForm::ReadAdcSamples() {
  // The stored mask, not the boxes: the samples belong to the configuration the adapter holds.
  const int count = std::popcount(static_cast<unsigned>(adcSettings->Adc()->channelMask & 0x0F));
  std::uint16_t samples[kAdcChannels] = {};
  const bool read = TAQIO_ADCRead(deviceIndex, samples, static_cast<std::uint16_t>(count));
  Memo1->appendPlainText(
      AdcSampleLine(read ? std::span<const std::uint16_t>(samples, std::size_t(count))
                         : std::span<const std::uint16_t>()));
  // The newest line stays in view while sampling runs.
  Memo1->moveCursor(QTextCursor::End);
}

void TMainForm::Button39Click() {
  const auto channels = AdcChannels(*this);
  std::uint8_t mask = 0;
  std::uint8_t inputs[kAdcChannels];
  for (int n = 0; n < kAdcChannels; ++n) {
    if (channels[n].enabled->isChecked()) mask |= std::uint8_t(1u << n);
    inputs[n] = AdcSelector(channels[n].positive->ItemIndex(), channels[n].negative->ItemIndex());
  }
  if (!TAQIO_SetADCConfig(deviceIndex, mask, inputs)) return;
  ShowMessage(QStringLiteral("Set OK!"));
  AdcBlock* adc = adcSettings->Adc();
  adc->channelMask = mask;
  std::copy(std::begin(inputs), std::end(inputs), adc->inputs);
  TAQIO_GetGPIOConfig(deviceIndex, &gpioSettings->config0);
  TAQIO_GPIORead(deviceIndex, &gpioSettings->config1);
  FillGpioControls();
}

void TMainForm::Button40Click() {
  if (!TAQIO_ResetDevice(deviceIndex, MOD_ADC)) return;
  AdcBlock* adc = adcSettings->Adc();
  TAQIO_GetADCConfig(deviceIndex, &adc->channelMask, adc->inputs);
  TAQIO_GetGPIOConfig(deviceIndex, &gpioSettings->config0);
  TAQIO_GPIORead(deviceIndex, &gpioSettings->config1);
  FillAdcControls();
  FillGpioControls();
  ShowMessage(QStringLiteral("Reset OK"));
}

void TMainForm::Button34Click() { Memo1->clear(); }

void TMainForm::Button36Click() {
  // The filter stays for the byte-file saves that share the dialog.
  SaveDialog1->Filter = QStringLiteral("sample file (*.txt)|*.txt|all file (*.*)|*.*");
  if (!SaveDialog1->Execute()) return;
  SaveSampleFile(CurrentUiSeams(), SaveDialog1->FileName, Memo1->toPlainText());
}

void TMainForm::Button28Click() {
  // Boxes the interlock disabled count with the ticks they show.
  std::uint8_t direction = 0;
  for (int pin = 0; pin < 8; ++pin) {
    const PinBoxes boxes = Pins(pin);
    if (boxes.direction->isChecked()) direction |= boxes.bit;
  }
  if (!TAQIO_SetGPIOConfig(deviceIndex, direction)) return;
  gpioSettings->config0 = direction;
  TAQIO_GPIORead(deviceIndex, &gpioSettings->config1);
  FillGpioControls();
  ShowMessage(QStringLiteral("Set OK"));
}

void TMainForm::Button35Click() {
  if (!TAQIO_ResetDevice(deviceIndex, MOD_GPIO)) return;
  TAQIO_GetGPIOConfig(deviceIndex, &gpioSettings->config0);
  TAQIO_GPIORead(deviceIndex, &gpioSettings->config1);
  FillGpioControls();
}

void TMainForm::Button29Click() {
  std::uint8_t value = 0;
  for (int pin = 0; pin < 8; ++pin) {
    const PinBoxes boxes = Pins(pin);
    if (boxes.value->isChecked()) value |= boxes.bit;
  }
  // Inputs and pins in ADC use (as the ADC controls stand now) are never driven.
  const std::uint8_t inputMask = AdcPinMask() | gpioSettings->config0;
  if (TAQIO_GPIOWrite(deviceIndex, value, inputMask)) gpioSettings->config1 = value;
}

void TMainForm::Button30Click() {
  TAQIO_GPIORead(deviceIndex, &gpioSettings->config1);
  FillGpioControls();
}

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
