// The firmware upgrade dialog and the "Upgrade" button that opens it.
#include "dialogs/upgrade_dialog.h"

#include <quarnel.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

#include "dialogs/firmware_upgrade.h"
#include "main_form.h"
#include "widgets/input_block.h"
#include "widgets/stored_form.h"
#include "widgets/ui_seams.h"

namespace {
constexpr int kClientWidth = 365;
constexpr int kClientHeight = 108;
}  // namespace

TForm2::TForm2(QWidget* owner, std::uint8_t deviceIndex)
    : QDialog(owner), deviceIndex(deviceIndex) {
  SetUpStoredForm(this, "Form2", kClientWidth, kClientHeight);
  Edit1 = PlaceAt(new QLineEdit(this), "Edit1", 8, 33, 265, 21);
  Button1 = PlaceAt(new QPushButton(QStringLiteral("Browse"), this), "Button1", 279, 31, 75, 25);
  ProgressBar1 = PlaceAt(new TProgressBar(this), "ProgressBar1", 8, 70, 265, 27);
  Button2 = PlaceAt(new QPushButton(QStringLiteral("Upgrade"), this), "Button2", 279, 72, 75, 25);
  for (QPushButton* button : {Button1, Button2}) button->setAutoDefault(false);
  OpenDialog1 = std::make_unique<TFileDialog>(this, TFileDialog::Kind::kOpen);
  OpenDialog1->Filter = QStringLiteral("dat file (*.bin)|*.bin|all file (*.*)|*.*");
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::FormCreate() {
  // The extra byte, the zero fill and the terminator set again after the call keep the text
  // bounded, whether the call writes nothing or fills all SERIAL_NO_LEN bytes.
  char serialNo[SERIAL_NO_LEN + 1] = {};
  TAQIO_GetSerialNo(deviceIndex, serialNo);
  serialNo[SERIAL_NO_LEN] = '\0';
  setWindowTitle(QStringLiteral("Upgrade firmware<%1>").arg(QString::fromLatin1(serialNo)));
}

void TForm2::Button1Click() {
  if (OpenDialog1->Execute()) Edit1->setText(OpenDialog1->FileName);
}

void TForm2::Button2Click() {
  // Declared outside the block so that it outlives InputBlock, which has to be gone before
  // ShowMessage waits for the user.
  FirmwareUpgrade::Result result;
  {
    // Set before the first Pump, so that a close request arriving during the run finds it true in
    // closeEvent.
    running_ = true;
    InputBlock block;
    FirmwareUpgrade upgrade(deviceIndex);
    upgrade.OnStart = [&] {
      Button2->setEnabled(false);
      // With the maximum one below the count, position FIRMWARE_SECTOR_COUNT - 1 is a full bar.
      ProgressBar1->SetMax(FIRMWARE_SECTOR_COUNT - 1);
      block.Pump();
    };
    upgrade.OnSector = [&](int position) {
      ProgressBar1->SetPosition(position);
      block.Pump();
    };
    result = upgrade.Run(Edit1->text());
    running_ = false;
  }
  // The message shows how far the run came; the bar empties once it is closed.
  ShowMessage(result.message);
  if (result.started) {
    ProgressBar1->SetPosition(0);
    Button2->setEnabled(true);
  }
}

void TForm2::closeEvent(QCloseEvent* event) {
  if (running_)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

void TMainForm::Button42Click() {
  // Tested first because TForm2's constructor already queries the device by this index.
  if (deviceIndex == NO_DEVICE) {
    ShowMessage(QStringLiteral("Please first connect a device!"));
    return;
  }
  if (workMode == WORK_MODE_NORMAL) {
    ShowMessage(QStringLiteral("Please change the jumper and make sure at upgrade mode!"));
    return;
  }
  // exec returns only when the dialog closes, so the local object lives long enough; it works on
  // its own copy of deviceIndex.
  TForm2 dialog(this, deviceIndex);
  dialog.exec();
}
