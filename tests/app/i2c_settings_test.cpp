// The I2C page's settings: the page fill, "Set", "Check", "Reset" and the
// "EEPROM" box, on a window connected to a simulated adapter.
#include "i2c_sim_fixture.h"

using plovixsim::Bytes;

class I2cSettings : public I2cPageTest {
 protected:
  void SetUp() override {
    I2cPageTest::SetUp();
    ConnectAndForget();
  }

  // Tells whether a configuration went out to the adapter, which proves that a refused "Set"
  // stopped before sending. The size test protects the two index reads.
  bool SentSetConfig() const {
    for (const Bytes& frame : ControlFrames())
      if (frame.size() >= 2 && frame[0] == MOD_I2C && frame[1] == SUB_SET_CONFIG) return true;
    return false;
  }
};

TEST_F(I2cSettings, FillShowsTheStoredSettings) {
  form->i2cSettings->config0 = 0xA0;
  form->i2cSettings->config1 = 3;
  // Both time-outs share one 32-bit word: the low half goes to Edit8 as 150, the high half to
  // Edit9 as 250.
  form->i2cSettings->timeouts = 150u | 250u << 16;
  form->trigSettings->config1 = 1;
  form->FillI2cPage();
  EXPECT_EQ(form->HexEdit1->text(), "A0");
  EXPECT_EQ(form->ComboBox2->ItemIndex(), 3);
  EXPECT_EQ(form->Edit8->text(), "150");
  EXPECT_EQ(form->Edit9->text(), "250");
  EXPECT_EQ(form->ComboBox3->ItemIndex(), 1);

  // A stored 0x0A shows as one digit, which Set then refuses.
  form->i2cSettings->config0 = 0x0A;
  form->FillI2cPage();
  EXPECT_EQ(form->HexEdit1->text(), "A");
  form->Button7Click();
  EXPECT_EQ(seams.messages, QStringList{"Incorrect slaver address!"});
  EXPECT_FALSE(SentSetConfig());
}

TEST_F(I2cSettings, SetRefusesAnAddressBoxThatIsNotOneByte) {
  // "G0" and "0G" can only be pasted; neither makes an address byte.
  for (const char* text : {"", "A", "G0", "0G"}) {
    seams.messages.clear();
    form->HexEdit1->setText(text);
    form->Button7Click();
    EXPECT_EQ(seams.messages, QStringList{"Incorrect slaver address!"}) << text;
  }
  EXPECT_FALSE(SentSetConfig());
  // The record still agrees with the adapter, so none of the refused texts was stored.
  EXPECT_EQ(form->i2cSettings->config0, firmware->Snapshot().i2cAddress);
}

TEST_F(I2cSettings, SetSendsThePackedTimeoutsAndStoresWhatWasAccepted) {
  form->HexEdit1->setText("50");
  form->ComboBox2->SetItemIndex(3);
  form->Edit8->setText("100");
  form->Edit9->setText("300");
  form->Button7Click();
  EXPECT_EQ(seams.messages, QStringList{"Set OK"});
  // The frame carries the rate index and then the address, but no time-outs. Those are checked
  // through the library's own query below.
  EXPECT_EQ(ControlFrames(), (std::vector<Bytes>{{MOD_I2C, SUB_SET_CONFIG, 3, 0x50}}));
  EXPECT_EQ(form->i2cSettings->config0, 0x50);
  EXPECT_EQ(form->i2cSettings->config1, 3);
  // 100 | 300 << 16 is 0x012C0064.
  EXPECT_EQ(form->i2cSettings->timeouts, 100u | 300u << 16);

  std::uint8_t address = 0, rate = 0;
  std::uint32_t timeouts = 0;
  ASSERT_TRUE(TAQIO_I2cGetConfig(form->deviceIndex, &address, &rate, &timeouts));
  EXPECT_EQ(timeouts, 100u | 300u << 16);
}

// Each time-out is a 16-bit count: a five-digit value above 65535 is taken
// as 65535 rather than spilling into the other half.
TEST_F(I2cSettings, SetCapsEachTimeoutAt16Bits) {
  form->HexEdit1->setText("A0");
  form->Edit8->setText("70000");
  form->Edit9->setText("99999");
  form->Button7Click();
  EXPECT_EQ(seams.messages, QStringList{"Set OK"});
  // 70000 is 0x11170: unmasked, its bit 16 would land in the other half, and cutting it off would
  // leave 4464.
  EXPECT_EQ(form->i2cSettings->timeouts, 0xFFFFu | 0xFFFFu << 16);
}

TEST_F(I2cSettings, CheckShowsTheFoundAddressWithoutStoringIt) {
  // The search covers 7-bit addresses 0x08 to 0x77, so a slave at the
  // 8-bit address 0x0A is answered through the hook.
  sim.SetHook(serial, [](plovixsim::FrameKind kind, const Bytes& frame) {
    plovixsim::HookResult result;
    if (kind == plovixsim::FrameKind::kControl && frame == Bytes{MOD_I2C, SUB_AUTO_ADDRESS}) {
      result.action = plovixsim::HookResult::Action::kReplace;
      result.answer = {MOD_I2C, 0x0A, 0x7F};
    }
    return result;
  });
  const std::uint8_t stored = form->i2cSettings->config0;
  form->Button9Click();
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(form->HexEdit1->text(), "0A");
  EXPECT_EQ(form->i2cSettings->config0, stored);
}

TEST_F(I2cSettings, CheckReportsNoSlaveAndAFailedSearch) {
  form->HexEdit1->setText("A0");
  form->Button9Click();  // nothing attached
  EXPECT_EQ(seams.messages, QStringList{"No find a I2c device!"});

  seams.messages.clear();
  sim.InjectFault(serial, MOD_I2C, plovixsim::FaultKind::kWrongCheck);
  form->Button9Click();
  EXPECT_EQ(seams.messages, QStringList{"Fail to get slaver address!"});
  EXPECT_EQ(form->HexEdit1->text(), "A0");

  ASSERT_TRUE(firmware->AttachEeprom(2, 0xA0));
  seams.messages.clear();
  form->HexEdit1->clear();
  form->Button9Click();
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(form->HexEdit1->text(), "A0");
}

TEST_F(I2cSettings, ResetBringsTheLibraryDefaultsBack) {
  form->HexEdit1->setText("50");
  form->Edit8->setText("100");
  form->Edit9->setText("300");
  form->Button7Click();
  Forget();

  form->PageControl1->setCurrentWidget(form->I2C);
  form->Button25Click();
  EXPECT_TRUE(seams.messages.isEmpty());
  const std::vector<Bytes> control = ControlFrames();
  ASSERT_GE(control.size(), 2u);
  EXPECT_EQ(control[0], (Bytes{MOD_I2C, SUB_RESET}));
  EXPECT_EQ(form->i2cSettings->timeouts, DEFAULT_TIMEOUT_MS | DEFAULT_TIMEOUT_MS << 16);
  EXPECT_EQ(form->i2cSettings->config0, firmware->Snapshot().i2cAddress);
  EXPECT_EQ(form->Edit8->text(), "200");
  EXPECT_EQ(form->Edit9->text(), "200");
  EXPECT_EQ(form->HexEdit1->text(), QString::asprintf("%X", form->i2cSettings->config0));
}

TEST_F(I2cSettings, ResetActsOnTheModuleOfTheActiveSheet) {
  form->PageControl1->setCurrentWidget(form->SPI);
  sim.ClearFrames(serial);
  form->spiSettings->timeouts = 1;
  form->Button25Click();
  const std::vector<Bytes> control = ControlFrames();
  ASSERT_FALSE(control.empty());
  EXPECT_EQ(control[0], (Bytes{MOD_SPI, SUB_RESET}));
  EXPECT_EQ(form->spiSettings->timeouts, DEFAULT_TIMEOUT_MS | DEFAULT_TIMEOUT_MS << 16);

  form->PageControl1->setCurrentWidget(form->GPIO);
  sim.ClearFrames(serial);
  form->Button25Click();
  EXPECT_TRUE(sim.Frames(serial).empty());
}

TEST_F(I2cSettings, ResetKeepsTheRecordWhenTheQueryFails) {
  form->i2cSettings->config0 = 0x50;
  form->i2cSettings->config1 = 2;
  form->PageControl1->setCurrentWidget(form->I2C);
  // The reset itself has no reply; the query after it gets the bad one.
  sim.InjectFault(serial, MOD_I2C, plovixsim::FaultKind::kWrongCheck, 2);
  form->Button25Click();
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(form->i2cSettings->config0, 0x50);
  EXPECT_EQ(form->i2cSettings->config1, 2);
  EXPECT_EQ(form->HexEdit1->text(), "50");
}

TEST_F(I2cSettings, TheEepromBoxEnablesTheTypeList) {
  ASSERT_TRUE(form->CheckBox1->isChecked());
  // click() also runs the box's handler, which switches the type list off and, on the second
  // click, on again.
  form->CheckBox1->click();
  EXPECT_FALSE(form->ComboBox1->isEnabled());
  form->CheckBox1->click();
  EXPECT_TRUE(form->ComboBox1->isEnabled());
}
