#pragma once
// The I2C page's tests: the main window with one simulated adapter plugged,
// connected by each test when it has attached its chips.

#include "form_sim_fixture.h"

inline constexpr const char* kSerial = "PLVX000001";

class I2cPageTest : public ConnectedFormTest {
 protected:
  void SetUp() override {
    ConnectedFormTest::SetUp();
    firmware = &PlugAndWait(kSerial);
  }

  // Presses "Connect"; the connection's messages and frames are forgotten.
  void Connect() {
    ConnectedFormTest::Connect();
    seams.messages.clear();
    sim.ClearFrames(kSerial);
  }

  // Attaches a chip and makes `address` the stored slave address through "Set".
  void UseSlave(std::uint8_t address) {
    form->HexEdit1->setText(QString::asprintf("%02X", address));
    form->Button7Click();
    ASSERT_EQ(seams.messages, QStringList{"Set OK"});
    seams.messages.clear();
    sim.ClearFrames(kSerial);
  }

  std::vector<plovixsim::Bytes> BulkFrames() const {
    return Frames(kSerial, plovixsim::FrameKind::kBulk);
  }
  std::vector<plovixsim::Bytes> ControlFrames() const {
    return Frames(kSerial, plovixsim::FrameKind::kControl);
  }

  plovixsim::AdapterFirmware* firmware = nullptr;
};
