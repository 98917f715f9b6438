// The About dialog and the "About" button that opens it.
#include "dialogs/about_dialog.h"

#include <quarnel.h>

#include <QFont>
#include <QIcon>

#include "dialogs/adapter_picture.h"
#include "dialogs/version_table.h"
#include "main_form.h"
#include "widgets/stored_form.h"
#include "widgets/ui_seams.h"

namespace {

constexpr int kClientWidth = 414;
constexpr int kClientHeight = 230;
constexpr int kLabelHeight = 17;
constexpr int kRowTops[4] = {26, 44, 62, 80};  // APP, DLL, SYS, MCU
constexpr int kCaptionLeft = 16;
constexpr int kVersionLeft = 100;
constexpr int kVersionWidth = 155;
constexpr int kDateLeft = 260;
constexpr int kDateWidth = 135;

// A static text; device texts are shown as they are, never as markup.
QLabel* Text(QWidget* parent, const char* name, const char* text, int x, int y, int width,
             bool bold = false) {
  QLabel* label =
      PlaceAt(new QLabel(QString::fromLatin1(text), parent), name, x, y, width, kLabelHeight);
  label->setTextFormat(Qt::PlainText);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

}  // namespace

TForm1::TForm1(TMainForm* owner) : QDialog(owner), mainForm_(owner) {
  SetUpStoredForm(this, "Form1", kClientWidth, kClientHeight);
  setWindowTitle(QStringLiteral("About"));
  setWindowIcon(QIcon(DrawAdapterPicture(QSize(32, 32))));

  GroupBox3 = PlaceAt(new QGroupBox(this), "GroupBox3", 8, 8, 273, 108);
  Text(GroupBox3, nullptr, "Plovix adapter software", 12, 10, 250, true);
  Text(GroupBox3, nullptr, "QUARNEL - the device access library", 12, 32, 250);
  Text(GroupBox3, nullptr, "plovixtool - the bench application", 12, 50, 250);
  Text(GroupBox3, nullptr, "plovixsim - the adapter simulator", 12, 68, 250);
  Text(GroupBox3, nullptr, "I2C, SPI, GPIO, PWM, ADC and trigger", 12, 86, 250);

  Groupbox1 = PlaceAt(new QGroupBox(this), "Groupbox1", 287, 8, 122, 108);
  Image1 = PlaceAt(new QLabel(Groupbox1), "Image1", 5, 5, 112, 98);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setScaledContents(true);
  Image1->setPixmap(DrawAdapterPicture(Image1->size()));

  Groupbox2 = PlaceAt(new QGroupBox(this), "Groupbox2", 8, 122, 401, 100);
  Text(Groupbox2, nullptr, "Catalog", 11, 8, 80, true);
  Text(Groupbox2, nullptr, "Version", 138, 8, 100, true);
  Text(Groupbox2, nullptr, "Issue date", 290, 8, 100, true);
  struct RowPlace {
    const char* caption;
    const char* versionName;
    const char* versionPlaceholder;
    QLabel** version;
    const char* dateName;
    const char* datePlaceholder;
    QLabel** date;
  };
  const RowPlace rows[4] = {
      {"APP:", "StaticText14", "", &StaticText14, "StaticText15", "????????", &StaticText15},
      {kVersionRows[0].caption, "StaticText21", kVersionRows[0].versionPlaceholder, &StaticText21,
       "StaticText20", kVersionRows[0].datePlaceholder, &StaticText20},
      {kVersionRows[1].caption, "StaticText19", kVersionRows[1].versionPlaceholder, &StaticText19,
       "StaticText18", kVersionRows[1].datePlaceholder, &StaticText18},
      {kVersionRows[2].caption, "StaticText17", kVersionRows[2].versionPlaceholder, &StaticText17,
       "StaticText16", kVersionRows[2].datePlaceholder, &StaticText16},
  };
  for (int row = 0; row < 4; ++row) {
    const RowPlace& place = rows[row];
    const int top = kRowTops[row];
    Text(Groupbox2, nullptr, place.caption, kCaptionLeft, top, kVersionLeft - kCaptionLeft);
    *place.version = Text(Groupbox2, place.versionName, place.versionPlaceholder, kVersionLeft, top,
                          kVersionWidth);
    *place.date =
        Text(Groupbox2, place.dateName, place.datePlaceholder, kDateLeft, top, kDateWidth);
  }

  move(owner->frameGeometry().center() - rect().center());
  FormCreate();
}

TForm1::~TForm1() = default;

// `row` must be 0 to 3, as it indexes the array directly, and the labels must already have been
// created by the constructor.
TForm1::RowLabels TForm1::Row(int row) const {
  const RowLabels rows[4] = {{StaticText14, StaticText15},
                             {StaticText21, StaticText20},
                             {StaticText19, StaticText18},
                             {StaticText17, StaticText16}};
  return rows[row];
}

void TForm1::FormCreate() {
  StaticText14->setText(QString::fromLatin1(APP_VERSION_TEXT));
  StaticText15->setText(QStringLiteral("%1 %2").arg(QLatin1String(ApplicationBuildDate()),
                                                    QLatin1String(ApplicationBuildTime())));
  for (std::size_t i = 0; i < kVersionRows.size(); ++i) {
    QString version;
    QString date;
    if (!mainForm_->GetVersionAndDate(kVersionRows[i].versionKind, version, date)) continue;
    const RowLabels labels = Row(static_cast<int>(i) + 1);
    labels.version->setText(version);
    labels.date->setText(date);
  }
}

// Supplies the main window's current device index, so the dialog needs no knowledge of the
// connection.
bool TMainForm::GetVersionAndDate(std::uint8_t versionKind, QString& version, QString& date) {
  return ReadVersionAndDate(deviceIndex, versionKind, version, date);
}

// Opens the dialog only with an adapter connected and not in upgrade mode. The dialog lives on the
// stack and exec() returns when it is closed, so each opening queries the versions afresh.
void TMainForm::StaticText5Click() {
  if (deviceIndex == NO_DEVICE) {
    ShowMessage(QStringLiteral("Please first connect a device!"));
    return;
  }
  if (workMode == WORK_MODE_UPGRADE) {
    ShowMessage(QStringLiteral("Please exit the upgrad mode!"));
    return;
  }
  TForm1 dialog(this);
  dialog.exec();
}
