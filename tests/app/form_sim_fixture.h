#pragma once
// The main window connected to a simulated adapter: the real library over the
// real platform layer, the simulator hosted in the test process. The window is
// created as the application creates it (FormCreate, shown), so it receives
// the library's hot-plug and trigger notices; every wait is for a condition.

#include <quarnel.h>

#include <QCoreApplication>
#include <QEvent>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files_form_fixture.h"
#include "plovixsim/simulator.h"
#include "sim_fixture.h"

// Serial numbers of the adapters the tests plug: the window takes one with
// "AD" in it for the AD variant (ADC, trigger input, SPI slave).
inline constexpr const char* kAdSerial = "PLOVIXAD01";
inline constexpr const char* kPlainSerial = "PLOVIX0001";

// The window messages that reached the main window, seen before its Dispatch.
class NoticeSpy final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Type(WM_USB_NOTIFY)) ++usbNotices;
    if (event->type() == QEvent::Type(WM_TRIG_NOTIFY)) ++trigNotices;
    return false;
  }
  int usbNotices = 0;
  int trigNotices = 0;
};

// A page's tests work with one adapter, `serial`: PlugAdapter plugs it, and
// Forget, BulkFrames and ControlFrames are about it.
class ConnectedFormTest : public FormTest {
 protected:
  explicit ConnectedFormTest(std::string serial = {}) : serial(std::move(serial)) {}

  void SetUp() override {
    FormTest::SetUp();
    form->installEventFilter(&spy);
    form->FormCreate();
    form->show();
  }

  void TearDown() override {
    if (form) form->close();
    FormTest::TearDown();
    sim.Shutdown();
  }

  // Plugs an adapter and waits until the library's table lists it and the
  // window has handled its arrival notice; its frame record starts empty.
  plovixsim::AdapterFirmware& PlugAndWait(const std::string& serial, bool upgrade = false) {
    const int noticesBefore = spy.usbNotices;
    plovixsim::AdapterFirmware& firmware = sim.Plug(serial, upgrade);
    EXPECT_TRUE(WaitFor([&] { return Listed(serial) && spy.usbNotices > noticesBefore; }))
        << serial;
    QCoreApplication::processEvents();
    sim.ClearFrames(serial);
    return firmware;
  }

  // Plugs the adapter `serial` names and waits for it, as PlugAndWait.
  void PlugAdapter(bool upgrade = false) { firmware = &PlugAndWait(serial, upgrade); }

  // Presses "Connect"; the window must then hold a device open.
  void Connect() {
    form->Button41->click();
    ASSERT_NE(form->deviceIndex, NO_DEVICE) << qPrintable(seams.messages.join(" | "));
    QCoreApplication::processEvents();
  }

  // Forgets the messages shown and the frames the adapter received so far.
  void Forget() {
    seams.messages.clear();
    sim.ClearFrames(serial);
  }

  // Presses "Connect"; the connection's messages and frames are forgotten.
  void ConnectAndForget() {
    Connect();
    Forget();
  }

  // Makes `sheet` the shown page, as a click on its tab does.
  void ShowSheet(QWidget* sheet) {
    form->PageControl1->setCurrentWidget(sheet);
    QCoreApplication::processEvents();
  }

  // The library's table lists an adapter of this serial number.
  static bool Listed(const std::string& serial) {
    for (std::uint8_t index = 0; index < MAX_DEVICES; ++index) {
      char found[SERIAL_NO_LEN + 1] = {};
      if (TAQIO_GetSerialNo(index, found) != DEV_NONE && serial == found) return true;
    }
    return false;
  }

  // The frames of one kind that reached the adapter since its last ClearFrames.
  std::vector<plovixsim::Bytes> Frames(const std::string& serial, plovixsim::FrameKind kind) const {
    std::vector<plovixsim::Bytes> frames;
    for (const plovixsim::FrameRecord& record : sim.Frames(serial))
      if (record.kind == kind) frames.push_back(record.bytes);
    return frames;
  }

  // The bulk and the control frames that reached the adapter under test.
  std::vector<plovixsim::Bytes> BulkFrames() const {
    return Frames(serial, plovixsim::FrameKind::kBulk);
  }
  std::vector<plovixsim::Bytes> ControlFrames() const {
    return Frames(serial, plovixsim::FrameKind::kControl);
  }

  // Frames of `kind` that `matches` reach the adapter only after the
  // library's wait for them has run out (a control write's, or a bulk send's
  // of up to 576 bytes at the default unit), and are then dropped.
  void HoldTooLong(const std::string& serial, plovixsim::FrameKind kind,
                   std::function<bool(const plovixsim::Bytes&)> matches) {
    sim.SetHook(serial,
                [kind, matches](plovixsim::FrameKind frameKind, const plovixsim::Bytes& frame) {
                  plovixsim::HookResult result;
                  if (frameKind == kind && matches(frame)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10 * DEFAULT_TIMEOUT_MS));
                    result.action = plovixsim::HookResult::Action::kSilence;
                  }
                  return result;
                });
  }

  NoticeSpy spy;
  plovixsim::Simulator sim;
  std::string serial;  // the adapter under test; a test may name another before PlugAdapter
  plovixsim::AdapterFirmware* firmware = nullptr;  // the one PlugAdapter plugged
};
