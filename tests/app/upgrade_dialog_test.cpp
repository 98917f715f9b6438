// The firmware upgrade dialog against a simulated adapter in its firmware
// loader: which sectors of an image file reach the adapter, the message that
// ends each run, the progress bar and the "Upgrade" button around it, and the
// rules of the main window's "Upgrade" button.
#include "dialogs/upgrade_dialog.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <quarnel.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_button_fixture.h"
#include "dialogs/firmware_upgrade.h"
#include "form_sim_fixture.h"
#include "layout_check.h"
#include "plovixsim/firmware_commands.h"
#include "special_files.h"
#include "test_bytes.h"

// The test program's own open(2): when armed, a FIFO is renamed over the
// armed name just before that name is opened, as by a process that swaps
// the file between a look at it and its opening.
namespace {

std::atomic<bool> swapArmed{false};
std::string swapName;  // set before arming
std::string swapFifo;

int OpenSwapping(const char* symbol, const char* path, int flags, mode_t mode) {
  if (path != nullptr && swapArmed.load() && swapName == path && swapArmed.exchange(false))
    std::rename(swapFifo.c_str(), path);
  using Open = int (*)(const char*, int, ...);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  static const Open real64 = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
  return (std::strcmp(symbol, "open") == 0 ? real : real64)(path, flags, mode);
}

mode_t ModeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenSwapping("open", path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenSwapping("open64", path, flags, mode);
}

namespace {

using plovixsim::Bytes;
using plovixsim::FrameKind;
using plovixsim::HookResult;

constexpr const char* kSerial = "PLVXUPG001";

std::vector<int> Sectors(int first, int last) {
  std::vector<int> sectors;
  for (int sector = first; sector <= last; ++sector) sectors.push_back(sector);
  return sectors;
}

// The main window connected to an adapter in its loader, and the upgrade
// dialog for it.
class UpgradeTest : public ConnectedFormTest {
 protected:
  UpgradeTest() : ConnectedFormTest(kSerial) {}

  void SetUp() override {
    ConnectedFormTest::SetUp();
    PlugAdapter(true);
    Connect();
    ASSERT_EQ(form->workMode, WORK_MODE_UPGRADE);
    sim.ClearFrames(serial);
    dialog = std::make_unique<TForm2>(form.get(), form->deviceIndex);
    seams.onMessage = [this](const QString&) {
      barAtMessage.push_back(dialog->ProgressBar1->Position());
    };
  }

  void TearDown() override {
    dialog.reset();
    ConnectedFormTest::TearDown();
  }

  // An image file of `size` bytes in the working directory.
  static QString WriteImage(qint64 size) {
    const QString path = InWorkDir(QStringLiteral("image-%1.bin").arg(size));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const Bytes bytes = TestBytes(size);  // every sector differs from every other
    file.write(reinterpret_cast<const char*>(bytes.data()), size);
    return path;
  }

  // Types `path` and presses "Upgrade".
  void Upgrade(const QString& path) {
    dialog->Edit1->setText(path);
    dialog->Button2->click();
  }

  // The sector numbers of the sector frames the adapter received, in order.
  std::vector<int> SentSectors() const {
    std::vector<int> sectors;
    for (const Bytes& frame : BulkFrames())
      if (frame.size() == SECTOR_FRAME_SIZE && frame[0] == MOD_SYS && frame[1] == SUB_UPDATE_SECTOR)
        sectors.push_back(frame[2]);
    return sectors;
  }

  // The loader's image, saved as the simulator's "dump image" saves it.
  QByteArray DumpedImage() const {
    const QString path = InWorkDir(QStringLiteral("dumped.bin"));
    std::string output, error;
    EXPECT_TRUE(plovixsim::RunFirmwareCommand(*firmware, {"dump", "image", path.toStdString()},
                                              &output, &error))
        << error;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }

  // The adapter answers sector `sector` with `status` instead of programming it.
  void AnswerSector(int sector, std::uint8_t status) {
    sim.SetHook(serial, [sector, status](FrameKind kind, const Bytes& frame) {
      HookResult result;
      if (kind == FrameKind::kBulk && frame.size() == SECTOR_FRAME_SIZE &&
          frame[1] == SUB_UPDATE_SECTOR && frame[2] == sector) {
        result.action = HookResult::Action::kReplace;
        result.answer = {status};
      }
      return result;
    });
  }

  // After a run: the bar is empty again and "Upgrade" can be pressed.
  void ExpectReadyForAnotherRun() {
    EXPECT_EQ(dialog->ProgressBar1->Position(), 0);
    EXPECT_TRUE(dialog->Button2->isEnabled());
    EXPECT_TRUE(dialog->Button1->isEnabled());
  }

  std::unique_ptr<TForm2> dialog;
  std::vector<int> barAtMessage;  // the bar's position while each message was shown
};

TEST_F(UpgradeTest, WholeImageSendsSectors8To29OnceAndTheLoaderHoldsThem) {
  for (const qint64 size : {15360, 16384}) {
    SCOPED_TRACE(size);
    Forget();
    barAtMessage.clear();
    Upgrade(WriteImage(size));
    EXPECT_EQ(seams.messages, QStringList{"Upgrade completed!"});
    EXPECT_EQ(barAtMessage, std::vector<int>{FIRMWARE_SECTOR_COUNT});
    EXPECT_EQ(dialog->ProgressBar1->Max(), 29);
    ExpectReadyForAnotherRun();
    EXPECT_EQ(SentSectors(), Sectors(8, 29));
    // Sectors 0 to 7 stay erased; so do 30 and 31, of which a 16384-byte file
    // has data that is never sent.
    const QByteArray image = DumpedImage();
    ASSERT_EQ(image.size(), 32 * FIRMWARE_SECTOR_SIZE);
    const Bytes file = TestBytes(image.size());  // the image files' bytes are its first ones
    for (qint64 offset = 0; offset < image.size(); ++offset) {
      const bool sent = offset >= 8 * FIRMWARE_SECTOR_SIZE && offset < 30 * FIRMWARE_SECTOR_SIZE;
      ASSERT_EQ(static_cast<std::uint8_t>(image[offset]), sent ? file[offset] : 0xFF)
          << "offset " << offset;
    }
  }
}

TEST_F(UpgradeTest, RunPassesEveryPositionFromOneTo30) {
  FirmwareUpgrade upgrade(form->deviceIndex);
  std::vector<int> positions;
  int startsBeforeFirstSector = 0;
  upgrade.OnStart = [&] { startsBeforeFirstSector += positions.empty() ? 1 : 100; };
  upgrade.OnSector = [&](int position) { positions.push_back(position); };
  const FirmwareUpgrade::Result result = upgrade.Run(WriteImage(15360));
  EXPECT_EQ(result.message, QStringLiteral("Upgrade completed!"));
  EXPECT_TRUE(result.started);
  EXPECT_EQ(startsBeforeFirstSector, 1);
  EXPECT_EQ(positions, Sectors(1, 30));
}

// An image shorter than the 30 sectors a run walks is refused like a file of
// a wrong size: sending it would leave the adapter with part of the new
// firmware and part of the old.
TEST_F(UpgradeTest, FilesThatAreNoWholeImageAreRefusedWithNothingSent) {
  QDir().mkdir(InWorkDir(QStringLiteral("folder")));
  struct Case {
    QString path;
    const char* message;
  };
  const Case cases[] = {
      {QString(), "File No Exist!"},
      {InWorkDir(QStringLiteral("missing.bin")), "File No Exist!"},
      {InWorkDir(QStringLiteral("folder")), "File No Exist!"},
      {WriteImage(0), "Incorrect file size!"},
      {WriteImage(1000), "Incorrect file size!"},
      {WriteImage(16896), "Incorrect file size!"},
      {WriteImage(15361), "Incorrect file size!"},
      {WriteImage(512), "Incorrect file size!"},
      {WriteImage(4096), "Incorrect file size!"},   // sectors 0 to 7 only
      {WriteImage(14848), "Incorrect file size!"},  // 29 sectors
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    seams.messages.clear();
    barAtMessage.clear();
    Upgrade(c.path);
    EXPECT_EQ(seams.messages, QStringList{QString::fromLatin1(c.message)});
    EXPECT_EQ(barAtMessage, std::vector<int>{0});
    ExpectReadyForAnotherRun();
    EXPECT_TRUE(BulkFrames().empty());
  }
}

// The first sector the adapter refuses ends the run with its status's
// message; the bar shows the sectors before it, and no later sector is sent.
// A new run then starts again from the beginning.
TEST_F(UpgradeTest, RefusedSectorEndsTheRunWithItsStatusMessage) {
  struct Case {
    int sector;
    std::uint8_t status;  // UPDATE_ERASE_FAILED: the loader's own failed erase
    const char* message;
  };
  const Case cases[] = {
      {12, UPDATE_CRC_ERROR, "CRC varify error!"},
      {8, UPDATE_ERASE_FAILED, "Fail to erase sector!"},
      {20, UPDATE_INVALID_COMMAND, "Invalid command!"},
      {29, 3, "Unknown error!"},
      {9, 0x80, "Unknown error!"},
  };
  const QString path = WriteImage(15360);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.status == UPDATE_ERASE_FAILED) {
      std::string output, error;
      ASSERT_TRUE(plovixsim::RunFirmwareCommand(*firmware, {"erase-fail"}, &output, &error));
    } else {
      AnswerSector(c.sector, c.status);
    }
    Forget();
    barAtMessage.clear();
    Upgrade(path);
    EXPECT_EQ(seams.messages, QStringList{QString::fromLatin1(c.message)});
    EXPECT_EQ(barAtMessage, std::vector<int>{c.sector});
    ExpectReadyForAnotherRun();
    EXPECT_EQ(SentSectors(), Sectors(8, c.sector));

    sim.SetHook(serial, {});
    Forget();
    Upgrade(path);
    EXPECT_EQ(seams.messages, QStringList{"Upgrade completed!"});
    EXPECT_EQ(SentSectors(), Sectors(8, 29));
  }
}

TEST_F(UpgradeTest, SectorWithoutAnAnswerEndsTheRunWithACommunicationError) {
  sim.InjectFault(serial, MOD_SYS, plovixsim::FaultKind::kNoAnswer);
  Upgrade(WriteImage(16384));
  EXPECT_EQ(seams.messages, QStringList{"System communitions error!"});
  EXPECT_EQ(barAtMessage, std::vector<int>{8});
  ExpectReadyForAnotherRun();
  EXPECT_EQ(SentSectors(), std::vector<int>{8});
}

// A file cut short after its size was checked: the run stops at the first
// sector the file no longer holds, and nothing from beyond its end is sent.
TEST_F(UpgradeTest, FileCutShortDuringARunSendsNothingBeyondItsEnd) {
  const QString path = WriteImage(15360);
  FirmwareUpgrade upgrade(form->deviceIndex);
  upgrade.OnSector = [&](int position) {
    if (position == 10) QFile::resize(path, 10 * FIRMWARE_SECTOR_SIZE + 100);
  };
  const FirmwareUpgrade::Result result = upgrade.Run(path);
  EXPECT_EQ(result.message, QStringLiteral("Incorrect file size!"));
  EXPECT_EQ(SentSectors(), Sectors(8, 9));
}

// Only a regular file is an image, also when a FIFO takes its name at the
// moment it is opened; nothing waits for the FIFO's other end.
TEST_F(UpgradeTest, PipesAndDevicesAreRefusedWithoutWaiting) {
  std::vector<SpecialFile> files = MakeSpecialFiles(".bin");
  swapName = WriteImage(15360).toStdString();
  swapFifo = InWorkDir(QStringLiteral("swap.fifo")).toStdString();
  ASSERT_EQ(::mkfifo(swapFifo.c_str(), 0600), 0);
  files.push_back({swapName, "a FIFO at the moment of opening"});
  for (const SpecialFile& file : files) {
    SCOPED_TRACE(file.kind);
    swapArmed = file.name == swapName;
    FirmwareUpgrade upgrade(form->deviceIndex);
    const QString path = QString::fromStdString(file.name);
    const FirmwareUpgrade::Result result =
        LoadWithoutBlockingOn(file.name, [&] { return upgrade.Run(path); });
    EXPECT_FALSE(swapArmed) << "the file was not opened";
    EXPECT_EQ(result.message, QStringLiteral("File No Exist!"));
    EXPECT_FALSE(result.started);
  }
  EXPECT_TRUE(SentSectors().empty());
}

// Clicks and keys that arrive while the sectors go out are dropped: they
// neither act during the run nor once it has ended.
TEST_F(UpgradeTest, DuringARunTheDialogKeepsDrawingButTakesNoInput) {
  dialog->show();
  const QString path = WriteImage(15360);
  dialog->Edit1->setText(path);
  bool upgradeEnabled = true;
  bool closeRefused = false;
  int position = -1;
  QTimer during;
  during.setSingleShot(true);
  QObject::connect(&during, &QTimer::timeout, [&] {
    // Looks again at a later sector, once the bar has moved past sector 12.
    if (dialog->ProgressBar1->Position() < 12) {
      during.start(0);
      return;
    }
    upgradeEnabled = dialog->Button2->isEnabled();
    position = dialog->ProgressBar1->Position();
    const QPointF centre = QPointF(dialog->Button1->rect().center());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent click(type, centre, dialog->Button1->mapToGlobal(centre), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(dialog->Button1, &click);
    }
    dialog->Edit1->setFocus();
    PressKey(dialog->Edit1, Qt::Key_X, QStringLiteral("x"));
    PressKey(dialog.get(), Qt::Key_Escape);
    closeRefused = !dialog->close();
  });
  during.start(0);
  dialog->Button2->click();
  EXPECT_FALSE(upgradeEnabled);
  EXPECT_GE(position, 12);
  EXPECT_TRUE(closeRefused);
  EXPECT_FALSE(during.isActive());
  EXPECT_EQ(seams.messages, QStringList{"Upgrade completed!"});
  QCoreApplication::processEvents();
  EXPECT_TRUE(seams.dialogs.empty());  // "Browse" never ran
  EXPECT_EQ(dialog->Edit1->text(), path);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(SentSectors(), Sectors(8, 29));
}

TEST_F(UpgradeTest, BrowsePutsTheChosenFileIntoThePathBox) {
  const QString chosen = InWorkDir(QStringLiteral("chosen.bin"));
  seams.answers = {chosen, std::nullopt};
  dialog->Button1->click();
  EXPECT_EQ(dialog->Edit1->text(), chosen);
  dialog->Button1->click();  // cancelled: the box keeps its path
  EXPECT_EQ(dialog->Edit1->text(), chosen);
  ASSERT_EQ(seams.dialogs.size(), 2u);
  EXPECT_EQ(seams.dialogs[0].kind, FileDialogRequest::Kind::kOpen);
  EXPECT_EQ(seams.dialogs[0].filter, QStringLiteral("dat file (*.bin)|*.bin|all file (*.*)|*.*"));
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST_F(UpgradeTest, StoredFormIsLaidOutWithTheSerialNumberInItsCaption) {
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Upgrade firmware<PLVXUPG001>"));
  EXPECT_EQ(dialog->size(), QSize(365, 108));
  struct Case {
    QWidget* control;
    QRect place;
    const char* caption;
  };
  const Case cases[] = {
      {dialog->Edit1, QRect(8, 33, 265, 21), ""},
      {dialog->Button1, QRect(279, 31, 75, 25), "Browse"},
      {dialog->ProgressBar1, QRect(8, 70, 265, 27), ""},
      {dialog->Button2, QRect(279, 72, 75, 25), "Upgrade"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.control->geometry(), c.place) << c.control->objectName().toStdString();
    EXPECT_EQ(CaptionOf(c.control), QString::fromLatin1(c.caption));
  }
  EXPECT_EQ(dialog->ProgressBar1->Position(), 0);
  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE((dialog->frameGeometry().center() - screenCentre).manhattanLength(), 2);
  dialog->show();
  QCoreApplication::processEvents();
  CheckContainer(dialog.get(), "Form2");

  // Without an adapter the library writes no serial number.
  TForm2 unconnected(form.get(), NO_DEVICE);
  EXPECT_EQ(unconnected.windowTitle(), QStringLiteral("Upgrade firmware<>"));
}

TEST_F(UpgradeTest, WritesAScreenshot) {
  const QByteArray directory = qgetenv("PLOVIX_SCREENSHOT_DIR");
  if (directory.isEmpty()) GTEST_SKIP() << "PLOVIX_SCREENSHOT_DIR not set";
  dialog->Edit1->setText(InWorkDir(QStringLiteral("firmware.bin")));
  dialog->ProgressBar1->SetMax(29);
  dialog->ProgressBar1->SetPosition(12);
  dialog->show();
  QCoreApplication::processEvents();
  const QString file = QDir(QString::fromLocal8Bit(directory)).filePath("dialog-upgrade.png");
  EXPECT_TRUE(dialog->grab().save(file)) << file.toStdString();
}

// The main window opens the dialog for an adapter that is not in normal mode.
TEST_F(DialogButtonTest, UpgradeOpensTheDialogOnlyForAnAdapterOutOfNormalMode) {
  ExpectOpening<TForm2>(
      form->Button42,
      {
          {nullptr, false, false, "Please first connect a device!"},
          {"PLVXNORM01", false, false, "Please change the jumper and make sure at upgrade mode!"},
          {"PLVXUPG001", true, false, nullptr},
          {"PLVXZERO01", true, true, nullptr},
      },
      [](const ButtonCase& c, TForm2& shown) {
        EXPECT_EQ(shown.windowTitle(),
                  QStringLiteral("Upgrade firmware<%1>").arg(QLatin1String(c.serial)));
      });
}

}  // namespace
