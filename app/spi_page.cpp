// SPI page: settings, plain transfers, self-check and SPI slave reception.
#include <quarnel.h>

#include "main_form.h"

void TMainForm::FillSpiPage() {
  // Bits 0 to 3 hold the rate index and bits 4 and 5 the item of ComboBox9: 0x23 selects rate 3
  // and item 2.
  const std::uint8_t config = spiSettings->config1;
  // A rate index of 9-15 names no item: the list then shows no selection.
  ComboBox29->SetItemIndex(config & 0x0F);
  ComboBox9->SetItemIndex((config >> 4) & 0x03);
  CheckBox27->setChecked((config & SPI_SLAVE) != 0);
  // The low half is the read time-out and the high half the write time-out: 0x00C80064 shows 100
  // and 200.
  Edit21->setText(QString::number(spiSettings->timeouts & 0xFFFF));
  Edit22->setText(QString::number(spiSettings->timeouts >> 16));
  // The edge lists of all three pages store into this one trigger setting, so the page picks up an
  // edge chosen on another page.
  ComboBox4->SetItemIndex(trigSettings->config1);
  // In slave mode the adapter delivers data by itself: the master controls rest.
  const bool master = !CheckBox27->isChecked();
  for (QWidget* control : std::initializer_list<QWidget*>{GroupBox13, GroupBox14, HexEdit4,
                                                          HexEdit5, Button12, Button15, Edit25})
    control->setEnabled(master);
}

void TMainForm::Button8Click() {}
void TMainForm::Button12Click() {}
void TMainForm::Button15Click() {}
void TMainForm::ReceiveSpiSlaveData(std::uint8_t) {}
void TMainForm::CheckBox2Click() {}

void TMainForm::WireSpiPage() {
  OnClick(Button8, &TMainForm::Button8Click);
  OnClick(Button26, &TMainForm::Button25Click);
  OnClick(Button12, &TMainForm::Button12Click);
  OnClick(Button15, &TMainForm::Button15Click);
  OnClick(CheckBox2, &TMainForm::CheckBox2Click);
  OnClick(Button43, &TMainForm::Button43Click);
}
