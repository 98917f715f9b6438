// The SPI flash configuration dialog and the SPI page's "Config" button that
// opens it.
#include "dialogs/flash_config_dialog.h"

#include <QLabel>
#include <algorithm>

#include "main_form.h"
#include "text/text_helpers.h"
#include "widgets/stored_form.h"
#include "widgets/ui_seams.h"

namespace {

constexpr int kClientWidth = 330;
constexpr int kClientHeight = 292;
constexpr int kOpcodeLength = 2;  // characters of an opcode box

void Label(QWidget* parent, const char* text, int x, int y, int width) {
  PlaceAt(new QLabel(QString::fromLatin1(text), parent), nullptr, x, y, width, kRowHeight);
}

// An opcode box with its label in front.
THexEdit* OpcodeBox(QWidget* parent, const char* name, const char* label, int x, int y) {
  Label(parent, label, x, y, 80);
  THexEdit* box = PlaceAt(new THexEdit(parent), name, x + 84, y, 40, kRowHeight);
  box->setMaxLength(kOpcodeLength);
  return box;
}

// A size box with its label in front and its unit behind.
TDigitEdit* SizeBox(QWidget* parent, const char* name, const char* label, const char* unit,
                    int maxLength, int y) {
  Label(parent, label, 12, y, 80);
  TDigitEdit* box = PlaceAt(new TDigitEdit(parent), name, 96, y, 60, kRowHeight);
  box->setMaxLength(maxLength);
  Label(parent, unit, 162, y, 60);
  return box;
}

// Always two digits, so 6 shows as "06" and a value loaded from the configuration passes the
// length check in Button2Click unchanged.
QString OpcodeText(std::uint8_t value) { return QString::asprintf("%02X", value); }

// Two hexadecimal characters give at most 0xFF, so the cast loses nothing once the length has been
// checked.
std::uint8_t OpcodeValue(const THexEdit* box) {
  return static_cast<std::uint8_t>(HexTextToInt(box->text()));
}

}  // namespace

std::uint32_t HexTextToInt(const QString& text) {
  std::uint32_t value = 0;
  for (const QChar character : text) {
    // A character that is no digit counts as 0.
    const int digit = HexDigitValue(character.unicode());
    value = value * 16 + static_cast<std::uint32_t>(std::max(digit, 0));
  }
  return value;
}

// Keeps the pointer and not a copy, so the configuration must outlive the dialog. The order
// matters: BuildForm creates the buttons that are connected next and the boxes that FormCreate
// fills.
TForm3::TForm3(QWidget* owner, TFlashConfig* flashConfig)
    : QDialog(owner), flashConfig(flashConfig) {
  BuildForm();
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  FormCreate();
}

void TForm3::BuildForm() {
  SetUpStoredForm(this, "Form3", kClientWidth, kClientHeight);
  setWindowTitle(QStringLiteral("SPI Flash configuration"));
  setModal(true);

  GroupBox1 = PlaceAt(new QGroupBox(QStringLiteral("Flash Commnad"), this), "GroupBox1", 8, 8,
                      kClientWidth - 16, 184);
  HexEdit2 = OpcodeBox(GroupBox1, "HexEdit2", "Chip Erase", 12, 22);
  HexEdit3 = OpcodeBox(GroupBox1, "HexEdit3", "Sector Erase", 12, 48);
  HexEdit4 = OpcodeBox(GroupBox1, "HexEdit4", "Enable Write", 12, 74);
  HexEdit6 = OpcodeBox(GroupBox1, "HexEdit6", "Disable Write", 12, 100);
  HexEdit10 = OpcodeBox(GroupBox1, "HexEdit10", "Page Pragrom", 164, 22);
  HexEdit9 = OpcodeBox(GroupBox1, "HexEdit9", "Read", 164, 48);
  HexEdit5 = OpcodeBox(GroupBox1, "HexEdit5", "Read Status", 164, 74);
  HexEdit1 = OpcodeBox(GroupBox1, "HexEdit1", "Busy Bit", 164, 100);
  Edit1 = SizeBox(GroupBox1, "Edit1", "Total Size", "KBytes", 5, 128);
  Edit2 = SizeBox(GroupBox1, "Edit2", "Page Size", "Bytes", 4, 154);

  GroupBox2 = PlaceAt(new QGroupBox(QStringLiteral("Flash Operation"), this), "GroupBox2", 8, 198,
                      kClientWidth - 16, 52);
  CheckBox1 = PlaceAt(new QCheckBox(QStringLiteral("Erase before pragrame"), GroupBox2),
                      "CheckBox1", 12, 22, 150, kRowHeight);
  CheckBox3 = PlaceAt(new QCheckBox(QStringLiteral("Varify after program"), GroupBox2), "CheckBox3",
                      164, 22, 140, kRowHeight);

  Button2 =
      PlaceAt(new QPushButton(QStringLiteral("Ok"), this), "Button2", 160, 258, 75, kButtonHeight);
  Button1 = PlaceAt(new QPushButton(QStringLiteral("Cancel"), this), "Button1", 245, 258, 75,
                    kButtonHeight);
}

// Copies the configuration into the controls. The box numbers do not follow the field order, so
// each pairing here must match the one in Button2Click, or a value would move to another command
// on Ok.
void TForm3::FormCreate() {
  Edit1->setText(QString::asprintf("%d", static_cast<int>(flashConfig->totalSizeKB)));
  Edit2->setText(QString::asprintf("%d", static_cast<int>(flashConfig->pageSize)));
  HexEdit2->setText(OpcodeText(flashConfig->cmdChipErase));
  HexEdit3->setText(OpcodeText(flashConfig->cmdSectorErase));
  HexEdit4->setText(OpcodeText(flashConfig->cmdWriteEnable));
  HexEdit6->setText(OpcodeText(flashConfig->cmdWriteDisable));
  HexEdit10->setText(OpcodeText(flashConfig->cmdPageProgram));
  HexEdit9->setText(OpcodeText(flashConfig->cmdRead));
  HexEdit5->setText(OpcodeText(flashConfig->cmdReadStatus));
  HexEdit1->setText(OpcodeText(flashConfig->busyMask));
  CheckBox1->setChecked(flashConfig->flashFlags & FLASH_ERASE_BEFORE_PROGRAM);
  CheckBox3->setChecked(flashConfig->flashFlags & FLASH_VERIFY_AFTER_PROGRAM);
}

void TForm3::Button2Click() {
  if (Edit1->text().isEmpty() || Edit2->text().isEmpty()) {
    ShowMessage(QStringLiteral("No Input!"));
    return;
  }
  for (const THexEdit* box :
       {HexEdit1, HexEdit2, HexEdit3, HexEdit4, HexEdit5, HexEdit6, HexEdit9, HexEdit10}) {
    if (box->text().size() != kOpcodeLength) {
      ShowMessage(QStringLiteral("Command input error!"));
      return;
    }
  }
  // The programmer divides addresses by the page size.
  const auto pageSize = static_cast<std::uint16_t>(BoxValue(Edit2));
  if (pageSize == 0) {
    ShowMessage(QStringLiteral("Page Size cannot be 0!"));
    return;
  }
  flashConfig->totalSizeKB = static_cast<std::uint32_t>(BoxValue(Edit1));
  flashConfig->pageSize = pageSize;
  flashConfig->cmdChipErase = OpcodeValue(HexEdit2);
  flashConfig->cmdSectorErase = OpcodeValue(HexEdit3);
  flashConfig->cmdReadStatus = OpcodeValue(HexEdit5);
  flashConfig->cmdWriteEnable = OpcodeValue(HexEdit4);
  flashConfig->busyMask = OpcodeValue(HexEdit1);
  flashConfig->cmdWriteDisable = OpcodeValue(HexEdit6);
  flashConfig->cmdRead = OpcodeValue(HexEdit9);
  flashConfig->cmdPageProgram = OpcodeValue(HexEdit10);
  std::uint8_t flags = 0;
  if (CheckBox1->isChecked()) flags |= FLASH_ERASE_BEFORE_PROGRAM;
  if (CheckBox3->isChecked()) flags |= FLASH_VERIFY_AFTER_PROGRAM;
  flashConfig->flashFlags = flags;
  accept();
}

// Nothing has been written by this point, as the controls reach the configuration only through
// Button2Click.
void TForm3::Button1Click() { reject(); }

// The dialog works directly on the main window's flashConfig. The result of exec() is not needed:
// on Ok the new values are already stored, and on Cancel nothing has changed.
void TMainForm::Button43Click() {
  TForm3 dialog(this, &flashConfig);
  dialog.exec();
}
