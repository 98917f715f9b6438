#pragma once
// The I2C page's tests: the main window with one simulated adapter plugged,
// connected by each test (ConnectAndForget) when it has attached its chips.

#include "form_sim_fixture.h"

inline constexpr const char* kSerial = "PLVX000001";

class I2cPageTest : public ConnectedFormTest {
 protected:
  I2cPageTest() : ConnectedFormTest(kSerial) {}

  void SetUp() override {
    ConnectedFormTest::SetUp();
    PlugAdapter();
  }

  // Attaches a chip and makes `address` the stored slave address through "Set".
  void UseSlave(std::uint8_t address) {
    form->HexEdit1->setText(QString::asprintf("%02X", address));
    form->Button7Click();
    ASSERT_EQ(seams.messages, QStringList{"Set OK"});
    Forget();
  }
};
