// The About dialog: the split of version texts into version and date, the
// table filled from the application, the library, the simulated driver and
// firmware, the rows that keep their placeholders, and the rules of the main
// window's "About" button.
#include "dialogs/about_dialog.h"

#include <quarnel.h>

#include <QDir>
#include <QRegularExpression>
#include <cstring>
#include <string>

#include "dialog_button_fixture.h"
#include "dialogs/version_table.h"
#include "form_sim_fixture.h"
#include "layout_check.h"

namespace {

TEST(SplitVersionText, GivesTheVersionBeforeAndTheDateAfterTheFirstSemicolon) {
  struct Case {
    std::string text;  // the buffer's first bytes; the rest of the 50 are zero
    const char* version;
    const char* date;
  };
  const std::string letters40(40, 'L');
  const Case cases[] = {
      {"PLOVIX_MCU_V1.08;Dec 21 2026", "PLOVIX_MCU_V1.08", "Dec 21 2026"},
      {"V1.0;", "V1.0", ""},
      {";Dec 21 2026", "", "Dec 21 2026"},
      {"", "", ""},
      {"a;b;c", "a", "b;c"},
      {letters40, "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", ""},
      {std::string(35, 'v') + ";" + std::string(14, 'd'), "vvvvvvvvvvvvvvvvvvvvvvvvvvvvvv",
       "dddddddddddddd"},
      {"v;" + std::string(40, 'd'), "v", "dddddddddddddddddddddddddddddd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char text[VERSION_TEXT_SIZE] = {};
    std::memcpy(text, c.text.data(), c.text.size());
    EXPECT_EQ(VersionPartText(SplitVersionText(text, 0)), QString::fromLatin1(c.version));
    EXPECT_EQ(VersionPartText(SplitVersionText(text, 1)), QString::fromLatin1(c.date));
    EXPECT_EQ(VersionPartText(SplitVersionText(text, 7)), QString::fromLatin1(c.date));
  }
}

TEST(SplitVersionText, TextWithoutAZeroByteEndsWithItsBuffer) {
  // 50 bytes without a zero, followed by bytes that are no part of the text.
  char memory[VERSION_TEXT_SIZE + 10];
  std::memset(memory, 'X', sizeof memory);
  std::memset(memory, 'v', 20);
  memory[20] = ';';
  std::memset(memory + 21, 'd', VERSION_TEXT_SIZE - 21);
  EXPECT_EQ(VersionPartText(SplitVersionText(memory, 0)), QString(20, QLatin1Char('v')));
  EXPECT_EQ(VersionPartText(SplitVersionText(memory, 1)), QString(29, QLatin1Char('d')));
  // The version of a semicolon-free text of 50 bytes is its first 30.
  std::memset(memory, 'w', VERSION_TEXT_SIZE);
  EXPECT_EQ(VersionPartText(SplitVersionText(memory, 0)), QString(30, QLatin1Char('w')));
  EXPECT_EQ(VersionPartText(SplitVersionText(memory, 1)), QString());
}

// The main window connected to an adapter in normal mode.
class AboutTest : public ConnectedFormTest {
 protected:
  AboutTest() : ConnectedFormTest(kPlainSerial) {}

  void SetUp() override {
    ConnectedFormTest::SetUp();
    PlugAdapter();
    Connect();
    ASSERT_EQ(form->workMode, WORK_MODE_NORMAL);
  }

  struct Shown {
    QString version;
    QString date;
    bool operator==(const Shown&) const = default;
    friend void PrintTo(const Shown& shown, std::ostream* out) {
      *out << '"' << shown.version.toStdString() << "\" \"" << shown.date.toStdString() << '"';
    }
  };
  static Shown RowOf(const TForm1& dialog, int row) {
    return {dialog.Row(row).version->text(), dialog.Row(row).date->text()};
  }

  // What the simulator's firmware answers, split at its first ';'.
  Shown FirmwareRow() const {
    const QString text = QString::fromStdString(firmware->VersionText());
    return {text.section(QLatin1Char(';'), 0, 0), text.section(QLatin1Char(';'), 1)};
  }
};

TEST_F(AboutTest, EveryRowShowsTheVersionAndDateOfItsPart) {
  TForm1 dialog(form.get());
  const Shown app = RowOf(dialog, 0);
  EXPECT_EQ(app.version, QStringLiteral("PLOVIX_APP_M00.11"));
  EXPECT_TRUE(
      QRegularExpression(
          QStringLiteral("^[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9]$"))
          .match(app.date)
          .hasMatch())
      << app.date.toStdString();
  // The library's own answer, read straight from it.
  char text[VERSION_TEXT_SIZE] = {};
  ASSERT_TRUE(TAQIO_GetVersion(NO_DEVICE, VERSION_LIBRARY, text));
  EXPECT_EQ(RowOf(dialog, 1).version, QStringLiteral("PLOVIX_DLL_M00.10"));
  EXPECT_EQ(QStringLiteral("PLOVIX_DLL_M00.10;") + RowOf(dialog, 1).date,
            QString::fromLatin1(text));
  EXPECT_EQ(RowOf(dialog, 1).date.size(), 20) << "Mmm dd yyyy hh:mm:ss";
  const Shown driver = {QStringLiteral("PLOVIXSIM_DRV_1.00"), QStringLiteral("Dec 21 2026")};
  EXPECT_EQ(RowOf(dialog, 2), driver);
  EXPECT_EQ(RowOf(dialog, 3), FirmwareRow());
  EXPECT_TRUE(seams.messages.isEmpty());
}

// A row whose query fails keeps its placeholders; the others are filled.
TEST_F(AboutTest, RowWhoseQueryFailsKeepsItsPlaceholders) {
  const Shown dll = {QStringLiteral("DLL_????"), QStringLiteral("????????")};
  const Shown sys = {QStringLiteral("SYS_????????"), QStringLiteral("????????")};
  const Shown mcu = {QStringLiteral("FW_????????"), QStringLiteral("????????")};

  // The firmware's reply fails its check.
  sim.InjectFault(serial, MOD_SYS, plovixsim::FaultKind::kWrongCheck);
  {
    TForm1 dialog(form.get());
    EXPECT_EQ(RowOf(dialog, 1).version, QStringLiteral("PLOVIX_DLL_M00.10"));
    EXPECT_EQ(RowOf(dialog, 2).version, QStringLiteral("PLOVIXSIM_DRV_1.00"));
    EXPECT_EQ(RowOf(dialog, 3), mcu);
  }
  // With no device open none of the three is asked.
  form->Button41->click();
  ASSERT_EQ(form->deviceIndex, NO_DEVICE);
  sim.ClearFrames(serial);
  {
    TForm1 dialog(form.get());
    EXPECT_EQ(RowOf(dialog, 0).version, QStringLiteral("PLOVIX_APP_M00.11"));
    EXPECT_EQ(RowOf(dialog, 1), dll);
    EXPECT_EQ(RowOf(dialog, 2), sys);
    EXPECT_EQ(RowOf(dialog, 3), mcu);
  }
  EXPECT_TRUE(sim.Frames(serial).empty());
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST_F(AboutTest, StoredFormIsLaidOutCentredOnTheMainWindow) {
  TForm1 dialog(form.get());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(dialog.size(), QSize(414, 230));
  EXPECT_LE((dialog.frameGeometry().center() - form->frameGeometry().center()).manhattanLength(),
            2);
  struct Case {
    QWidget* control;
    QRect place;
  };
  const Case cases[] = {
      {dialog.GroupBox3, QRect(8, 8, 273, 108)},
      {dialog.Groupbox1, QRect(287, 8, 122, 108)},
      {dialog.Groupbox2, QRect(8, 122, 401, 100)},
      {dialog.StaticText14, QRect(100, 26, 155, 17)},
      {dialog.StaticText15, QRect(260, 26, 135, 17)},
      {dialog.StaticText21, QRect(100, 44, 155, 17)},
      {dialog.StaticText16, QRect(260, 80, 135, 17)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.control->geometry(), c.place) << c.control->objectName().toStdString();
  // The table's headings are bold, its row captions are not.
  QStringList bold;
  QStringList captions;
  for (QLabel* label : dialog.Groupbox2->findChildren<QLabel*>()) {
    if (label->objectName().isEmpty()) (label->font().bold() ? bold : captions) << label->text();
  }
  EXPECT_EQ(bold, (QStringList{"Catalog", "Version", "Issue date"}));
  EXPECT_EQ(captions, (QStringList{"APP:", "DLL:", "SYS:", "MCU:"}));
  ASSERT_NE(dialog.Image1->pixmap().isNull(), true);
  EXPECT_FALSE(dialog.windowIcon().isNull());
  dialog.show();
  QCoreApplication::processEvents();
  CheckContainer(&dialog, "Form1");
}

TEST_F(AboutTest, WritesAScreenshot) {
  const QByteArray directory = qgetenv("PLOVIX_SCREENSHOT_DIR");
  if (directory.isEmpty()) GTEST_SKIP() << "PLOVIX_SCREENSHOT_DIR not set";
  TForm1 dialog(form.get());
  dialog.show();
  QCoreApplication::processEvents();
  const QString file = QDir(QString::fromLocal8Bit(directory)).filePath("dialog-about.png");
  EXPECT_TRUE(dialog.grab().save(file)) << file.toStdString();
}

// The main window opens the dialog unless no device is open or the adapter
// runs its firmware loader.
TEST_F(DialogButtonTest, AboutOpensTheDialogUnlessTheAdapterIsMissingOrInItsLoader) {
  ExpectOpening<TForm1>(form->Button37,
                        {
                            {nullptr, false, false, "Please first connect a device!"},
                            {"PLVXUPG001", true, false, "Please exit the upgrad mode!"},
                            {"PLVXNORM01", false, false, nullptr},
                            {"PLVXZERO01", false, true, nullptr},
                        },
                        [](const ButtonCase&, TForm1& shown) {
                          EXPECT_EQ(shown.Row(1).version->text(),
                                    QStringLiteral("PLOVIX_DLL_M00.10"));
                        });
}

}  // namespace
