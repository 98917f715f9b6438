#pragma once
// The main window connected to a simulated adapter: the real library over
// the real platform layer, the simulator hosted in the test process.

#include <QCoreApplication>
#include <chrono>
#include <string>
#include <thread>

#include "files_form_fixture.h"
#include "plovixsim/simulator.h"
#include "quarnel.h"

inline constexpr const char* kSerial = "PLVX000001";

class I2cPageTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    sim = std::make_unique<plovixsim::Simulator>();
    firmware = &sim->Plug(kSerial);
  }

  void TearDown() override {
    if (form && form->deviceIndex != NO_DEVICE) form->FormClose();
    FormTest::TearDown();
    sim.reset();
  }

  // Waits until the library's table lists the adapter, then presses "Connect".
  void Connect() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool listed = false;
    while (!listed && std::chrono::steady_clock::now() < deadline) {
      for (std::uint8_t i = 0; i < TAQIO_GetMaxNumofDev() && !listed; ++i) {
        char serial[32] = {};
        listed = TAQIO_GetSerialNo(i, serial) != DEV_NONE;
      }
      if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(listed) << "the library never listed the simulated adapter";
    form->Button41Click();
    ASSERT_NE(form->deviceIndex, NO_DEVICE) << qPrintable(seams.messages.join(" | "));
    QCoreApplication::processEvents();
    seams.messages.clear();
    sim->ClearFrames(kSerial);
  }

  // Attaches a chip and makes `address` the stored slave address through "Set".
  void UseSlave(std::uint8_t address) {
    form->HexEdit1->setText(QString::asprintf("%02X", address));
    form->Button7Click();
    ASSERT_EQ(seams.messages, QStringList{"Set OK"});
    seams.messages.clear();
    sim->ClearFrames(kSerial);
  }

  // The frames that reached the adapter since the last ClearFrames.
  std::vector<plovixsim::Bytes> Frames(plovixsim::FrameKind kind) const {
    std::vector<plovixsim::Bytes> frames;
    for (const plovixsim::FrameRecord& record : sim->Frames(kSerial))
      if (record.kind == kind) frames.push_back(record.bytes);
    return frames;
  }
  std::vector<plovixsim::Bytes> BulkFrames() const { return Frames(plovixsim::FrameKind::kBulk); }
  std::vector<plovixsim::Bytes> ControlFrames() const {
    return Frames(plovixsim::FrameKind::kControl);
  }

  std::unique_ptr<plovixsim::Simulator> sim;
  plovixsim::AdapterFirmware* firmware = nullptr;
};
