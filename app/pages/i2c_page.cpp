// I2C page: settings, slave search, reset, and the plain and EEPROM transfers.
// Transfers always use the slave address stored in i2cSettings; the address
// box takes effect only through an accepted Set.
#include <quarnel.h>

#include <QString>
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "editor/editor_append.h"
#include "main_form.h"
#include "pages/page_controls.h"
#include "text/text_helpers.h"
#include "widgets/ui_seams.h"

namespace {

// The chunk length travels in a 16-bit argument, and 65535 is the most it holds. A transfer of
// 70000 bytes goes out as 65535 bytes at offset 0 and 4465 bytes at offset 65535.
constexpr std::uint32_t kEepromChunk = 65535;  // bytes per EEPROM call

// A time-out box as the 16-bit millisecond count it stands for.
std::uint32_t TimeoutBoxValue(const QLineEdit* box) {
  // The clamp keeps each time-out inside its own half of the packed word: 70000 becomes 65535 and
  // a negative value becomes 0, so neither can spill into the other box's bits.
  return static_cast<std::uint32_t>(std::clamp<std::int32_t>(BoxValue(box), 0, 0xFFFF));
}

}  // namespace

void TMainForm::FillI2cPage() {
  ComboBox2->SetItemIndex(i2cSettings->config1);
  // "%x": no leading zero, so 0x0A shows as the single digit A.
  HexEdit1->setText(QString::asprintf("%x", i2cSettings->config0).toUpper());
  // The low 16 bits belong to Edit8 and the high 16 bits to Edit9, the same layout that
  // Button7Click packs. A stored 0x01F403E8 shows as 1000 and 500.
  Edit8->setText(QString::asprintf("%d", static_cast<int>(i2cSettings->timeouts & 0xFFFF)));
  Edit9->setText(QString::asprintf("%d", static_cast<int>(i2cSettings->timeouts >> 16)));
  ComboBox3->SetItemIndex(trigSettings->config1);
}

void TMainForm::Button7Click() {
  const QByteArray text = HexEdit1->text().toLatin1();
  if (text.isEmpty() || text.size() % 2 != 0) {
    ShowMessage(QStringLiteral("Incorrect slaver address!"));
    return;
  }
  // A pasted text that does not make exactly one address byte is refused too.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(text.size()) / 2);
  if (HexToBytes(text.constData(), static_cast<std::uint32_t>(text.size()), bytes.data()) != 1) {
    ShowMessage(QStringLiteral("Incorrect slaver address!"));
    return;
  }
  const std::uint8_t address = bytes[0];
  // The shift binds tighter than the OR, so Edit9 lands in the high half. Boxes of 1000 and 500
  // give 0x01F403E8.
  const std::uint32_t timeouts = TimeoutBoxValue(Edit8) | TimeoutBoxValue(Edit9) << 16;
  const auto rate = static_cast<std::uint8_t>(ComboBox2->ItemIndex());
  // The record changes only after the adapter has accepted the values. A refused call returns here
  // without a message, and transfers go on with the previous address.
  if (!TAQIO_I2cSetConfig(deviceIndex, address, rate, timeouts)) return;
  i2cSettings->config0 = address;
  i2cSettings->config1 = rate;
  i2cSettings->timeouts = timeouts;
  ShowMessage(QStringLiteral("Set OK"));
}

// The address found goes only into the box. i2cSettings keeps its own until Button7Click sends the
// new one, so a search alone does not redirect transfers.
void TMainForm::Button9Click() {
  std::uint8_t found = 0;
  if (!TAQIO_I2cAutoGetAddress(deviceIndex, &found)) {
    ShowMessage(QStringLiteral("Fail to get slaver address!"));
    return;
  }
  // Address 0 counts as "nothing found". It is also the starting value, so a successful call that
  // writes no address ends up here too.
  if (found == 0) {
    ShowMessage(QStringLiteral("No find a I2c device!"));
    return;
  }
  // Two digits are forced because Button7Click refuses a text of odd length: 0x0A must appear as
  // 0A.
  HexEdit1->setText(QString::asprintf("%02X", found));
}

// Serves both the SPI and the I2C page, and the shown sheet decides which module is reset. The
// configuration is read back into the record before the refresh, so that the page is drawn from
// what the adapter reports after the reset.
void TMainForm::Button25Click() {
  // A failed query writes nothing, so the record keeps its values.
  QWidget* sheet = PageControl1->currentWidget();
  if (sheet == SPI) {
    TAQIO_ResetDevice(deviceIndex, MOD_SPI);
    TAQIO_SPIGetConfig(deviceIndex, &spiSettings->config1, &spiSettings->timeouts);
  } else if (sheet == I2C) {
    TAQIO_ResetDevice(deviceIndex, MOD_I2C);
    TAQIO_I2cGetConfig(deviceIndex, &i2cSettings->config0, &i2cSettings->config1,
                       &i2cSettings->timeouts);
  }
  RefreshActivePage();
}

void TMainForm::CheckBox1Click() { ComboBox1->setEnabled(CheckBox1->isChecked()); }

// Also the read action of timer and trigger operations, so it can run without a click. Its message
// boxes then hold up that step, and the next tick or re-arming waits until they are closed.
void TMainForm::Button1Click() {
  const CommandBytes command = ReadCommandBox(HexEdit2);
  if (!command.even) {
    ShowMessage(QStringLiteral("Incorrect command!"));
    return;
  }
  const bool eeprom = CheckBox1->isChecked();
  const auto length = static_cast<std::uint32_t>(BoxValue(Edit7));
  if (length == 0) {
    ShowMessage(QStringLiteral("Read length must greater than 0!"));
    return;
  }
  // A plain read is one call with a 16-bit length, in which 65536 would wrap to 0. EEPROM reads
  // are split into chunks and may be longer.
  if (!eeprom && length > kTransferLimit) {
    ShowMessage(QStringLiteral("Read length cannot be greater than 65535!"));
    return;
  }
  // The non-throwing form turns a length too large to allocate into a message instead of an
  // exception. The pointer frees the buffer on every return below.
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[length]);
  if (!buffer) {
    ShowMessage(QStringLiteral("Out of memory"));
    return;
  }
  const std::uint8_t slave = i2cSettings->config0;
  if (eeprom) {
    const auto chipType = static_cast<std::uint8_t>(ComboBox1->ItemIndex());
    // The offset advances the chip address and the buffer together. Reading 70000 bytes from 0x100
    // takes 65535 bytes at 0x100, then 4465 at 0x100FF. If any chunk fails, the bytes already read
    // are dropped and nothing reaches the editor.
    const bool read = TransferInChunks(length, kEepromChunk, [&](auto offset, auto chunk) {
      return TAQIO_I2cReadEEProm(deviceIndex, slave, chipType, command.memoryAddress + offset,
                                 buffer.get() + offset, static_cast<std::uint16_t>(chunk));
    });
    if (!read) {
      ShowMessage(QStringLiteral("Fail to ReadEEProm!"));
      return;
    }
  } else if (!TAQIO_I2cRead(deviceIndex, slave, command.bytes.data(),
                            static_cast<std::uint8_t>(command.bytes.size()), buffer.get(),
                            static_cast<std::uint16_t>(length))) {
    ShowMessage(QStringLiteral("Fail to I2cRead!"));
    return;
  }
  AppendToEditor(Tessarel1, buffer.get(), length);
}

// Also the write action of timer and trigger operations. The data comes from Tessarel2, and the
// path is chosen in order: EEPROM, divided write, then one plain write.
void TMainForm::Button3Click() {
  const std::int32_t division = BoxValue(Edit3);
  const bool eeprom = CheckBox1->isChecked();
  const CommandBytes command = ReadCommandBox(HexEdit3);
  // An EEPROM write takes its memory address from the command box, so an empty box is refused
  // there. A plain write may go without command bytes.
  if (!command.even || (eeprom && command.empty)) {
    ShowMessage(QStringLiteral("Incorrect command!"));
    return;
  }
  const std::uint32_t size = Tessarel2->GetBufSize();
  // Command bytes alone are enough for a plain write; only a transfer with neither command nor
  // data is stopped here.
  if (size == 0 && command.bytes.empty()) {
    ShowMessage(QStringLiteral("No write data!"));
    return;
  }
  if (!eeprom && size > kTransferLimit) {
    ShowMessage(QStringLiteral("Write length cannot be greater than 65535!"));
    return;
  }
  const std::uint8_t slave = i2cSettings->config0;
  // The library is never handed a null data pointer, even for no bytes.
  static const std::uint8_t kNoData = 0;
  const std::uint8_t* data = size > 0 ? Tessarel2->GetBuf() : &kNoData;
  const std::uint8_t* cmd = command.bytes.empty() ? &kNoData : command.bytes.data();

  if (eeprom) {
    // Reached when the command box gave an address but the editor is empty, which the earlier
    // check lets through.
    if (size == 0) {
      ShowMessage(QStringLiteral("No write data"));
      return;
    }
    const auto chipType = static_cast<std::uint8_t>(ComboBox1->ItemIndex());
    const bool written = TransferInChunks(size, kEepromChunk, [&](auto offset, auto chunk) {
      return TAQIO_I2cWriteEEProm(deviceIndex, slave, chipType, command.memoryAddress + offset,
                                  data + offset, static_cast<std::uint16_t>(chunk));
    });
    if (!written) ShowMessage(QStringLiteral("Fail to WriteEEProm!"));
    return;
  }
  // Zero or a negative division means no splitting, which also keeps the step above 0 as
  // TransferInChunks requires. With 10 bytes and a division of 4 the chunks are 4, 4 and 2. The
  // size is at most 65535 here, so a chunk fits its 16-bit argument even when the division is
  // larger.
  if (division > 0) {
    // Each chunk is a transfer of its own, without the command bytes.
    const auto step = static_cast<std::uint32_t>(division);
    const bool written = TransferInChunks(size, step, [&](auto offset, auto chunk) {
      return TAQIO_I2cWrite(deviceIndex, slave, cmd, 0, data + offset,
                            static_cast<std::uint16_t>(chunk));
    });
    if (!written) ShowMessage(QStringLiteral("Fail to divide write!"));
    return;
  }
  if (!TAQIO_I2cWrite(deviceIndex, slave, cmd, static_cast<std::uint8_t>(command.bytes.size()),
                      data, static_cast<std::uint16_t>(size)))
    ShowMessage(QStringLiteral("Fail to I2cWrite!"));
}

void TMainForm::WireI2cPage() {
  OnClick(Button7, &TMainForm::Button7Click);
  OnClick(Button9, &TMainForm::Button9Click);
  OnClick(Button25, &TMainForm::Button25Click);
  OnClick(CheckBox1, &TMainForm::CheckBox1Click);
  OnClick(Button1, &TMainForm::Button1Click);
  OnClick(Button3, &TMainForm::Button3Click);
}
