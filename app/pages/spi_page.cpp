// SPI page: settings, plain transfers, self-check and SPI slave reception;
// with "Flash" checked, "Do read" and "Do write" go to the flash programmer.
#include <quarnel.h>

#include <algorithm>
#include <vector>

#include "editor/editor_append.h"
#include "flash/flash_programmer.h"
#include "main_form.h"
#include "pages/page_controls.h"
#include "text/text_helpers.h"
#include "widgets/ui_seams.h"

void TMainForm::FillSpiPage() {
  const std::uint8_t config = spiSettings->config1;
  // A rate index of 9-15 names no item: the list then shows no selection.
  ComboBox29->SetItemIndex(config & 0x0F);
  ComboBox9->SetItemIndex((config >> 4) & 0x03);
  CheckBox27->setChecked((config & SPI_SLAVE) != 0);
  Edit21->setText(QString::number(spiSettings->timeouts & 0xFFFF));
  Edit22->setText(QString::number(spiSettings->timeouts >> 16));
  ComboBox4->SetItemIndex(trigSettings->config1);
  // In slave mode the adapter delivers data by itself: the master controls rest.
  const bool master = !CheckBox27->isChecked();
  for (QWidget* control : std::initializer_list<QWidget*>{GroupBox13, GroupBox14, HexEdit4,
                                                          HexEdit5, Button12, Button15, Edit25})
    control->setEnabled(master);
}

void TMainForm::Button8Click() {
  // 32-bit arithmetic: a read time-out above 65535 carries into the write half.
  const auto read = static_cast<std::uint32_t>(BoxValue(Edit21));
  const auto write = static_cast<std::uint32_t>(BoxValue(Edit22));
  const std::uint32_t timeouts = read + write * 65536u;
  // A list without a selection keeps the stored rate rather than sending -1.
  const int rate =
      ComboBox29->ItemIndex() >= 0 ? ComboBox29->ItemIndex() : spiSettings->config1 & 0x0F;
  auto config = static_cast<std::uint8_t>(rate + ComboBox9->ItemIndex() * 16);
  if (CheckBox27->isChecked()) {
    config = static_cast<std::uint8_t>(config + SPI_SLAVE);
    if (!adVariant) {
      ShowMessage(QStringLiteral("The device cannot work as slaver!"));
      return;
    }
  }
  if (TAQIO_SPISetConfig(deviceIndex, config, timeouts)) {
    spiSettings->config1 = config;
    spiSettings->timeouts = timeouts;
    ShowMessage(QStringLiteral("Set ok"));
  }
  RefreshActivePage();
}

void TMainForm::Button12Click() {
  const CommandBytes command = ReadCommandBox(HexEdit4);
  if (!command.even) {
    ShowMessage(QStringLiteral("Incorrect command!"));
    return;
  }
  const auto n = static_cast<std::uint8_t>(command.bytes.size());
  if (CheckBox15->isChecked()) {
    if (n == 0) {
      ShowMessage(QStringLiteral("No input test data!"));
      return;
    }
    std::vector<std::uint8_t> received(n);
    if (TAQIO_SPITest(deviceIndex, command.bytes.data(), received.data(), n))
      AppendToEditor(Tessarel3, received.data(), n);
    return;
  }
  const auto length = static_cast<std::uint32_t>(BoxValue(Edit25));
  if (length == 0) {
    ShowMessage(QStringLiteral("Read length must greater than 0!"));
    return;
  }
  const bool flash = CheckBox2->isChecked();
  if (!flash && length > kTransferLimit) {
    ShowMessage(QStringLiteral("Read length cannot be greater than 65535!"));
    return;
  }
  if (flash) {
    Programmer().ReadToEditor(n, command.memoryAddress, length, *Tessarel3);
    return;
  }
  std::vector<std::uint8_t> buffer(length);
  if (!TAQIO_SPIRead(deviceIndex, command.bytes.data(), n, buffer.data(),
                     static_cast<std::uint16_t>(length))) {
    ShowMessage(QStringLiteral("Fail to SPIRead!"));
    return;
  }
  AppendToEditor(Tessarel3, buffer.data(), length);
}

void TMainForm::Button15Click() {
  const std::int32_t division = BoxValue(Edit5);
  const CommandBytes command = ReadCommandBox(HexEdit5);
  if (!command.even) {
    ShowMessage(QStringLiteral("Incorrect command!"));
    return;
  }
  const auto n = static_cast<std::uint8_t>(command.bytes.size());
  const std::uint32_t size = Tessarel4->GetBufSize();
  if (size == 0 && n == 0) {
    ShowMessage(QStringLiteral("No write data"));
    return;
  }
  if (CheckBox2->isChecked()) {
    Programmer().WriteFromEditor(n, command.memoryAddress, *Tessarel4);
    return;
  }
  if (division <= 0 && size > kTransferLimit) {
    ShowMessage(QStringLiteral("Write length cannot be greater than 65535!"));
    return;
  }
  const std::uint8_t* data = size > 0 ? Tessarel4->GetBuf() : nullptr;
  if (division > 0) {
    // Each chunk is a transfer of its own, without the command bytes.
    const auto step = static_cast<std::uint32_t>(division);
    const bool written = TransferInChunks(size, step, [&](auto offset, auto chunk) {
      return TAQIO_SPIWrite(deviceIndex, command.bytes.data(), 0, data + offset,
                            static_cast<std::uint16_t>(chunk));
    });
    if (!written) ShowMessage(QStringLiteral("Fail to divide write!"));
    return;
  }
  if (!TAQIO_SPIWrite(deviceIndex, command.bytes.data(), n, data, static_cast<std::uint16_t>(size)))
    ShowMessage(QStringLiteral("Fail to SPIWrite!"));
}

void TMainForm::ReceiveSpiSlaveData(std::uint8_t count) {
  // A count of 0 still makes its read; the buffer is never empty.
  std::vector<std::uint8_t> buffer(std::max<std::size_t>(count, 1));
  if (!TAQIO_SPIRead(deviceIndex, nullptr, 0, buffer.data(), count)) {
    ShowMessage(QStringLiteral("Fail to receive data!"));
    return;
  }
  AppendToEditor(Tessarel3, buffer.data(), count);
}

void TMainForm::CheckBox2Click() { Button43->setEnabled(CheckBox2->isChecked()); }

void TMainForm::WireSpiPage() {
  OnClick(Button8, &TMainForm::Button8Click);
  OnClick(Button26, &TMainForm::Button25Click);
  OnClick(Button12, &TMainForm::Button12Click);
  OnClick(Button15, &TMainForm::Button15Click);
  OnClick(CheckBox2, &TMainForm::CheckBox2Click);
  OnClick(Button43, &TMainForm::Button43Click);
}
