// The SPI page's settings: "Set" with its configuration byte and packed
// time-outs, the slave refusal, a refused Set, and the "Flash" box.
#include "spi_sim_fixture.h"

using plovixsim::Bytes;
using plovixsim::FrameKind;

namespace {

// Set enters values in the controls and runs the button's handler directly. The tests then compare
// the request sent, the stored record and the controls, which the page fills again after a Set
// that was sent.
class SpiSettings : public SpiPageTest {
 protected:
  void Set(int rate, int mode, bool slave, const char* read = "200", const char* write = "200") {
    form->ComboBox29->SetItemIndex(rate);
    form->ComboBox9->SetItemIndex(mode);
    form->CheckBox27->setChecked(slave);
    form->Edit21->setText(read);
    form->Edit22->setText(write);
    form->Button8Click();
  }

  // Other control requests are left out, so a comparison sees the configuration writes alone. The
  // size is tested before the first two bytes are read.
  std::vector<Bytes> SetConfigFrames() const {
    std::vector<Bytes> frames;
    for (const Bytes& frame : ControlFrames())
      if (frame.size() >= 2 && frame[0] == MOD_SPI && frame[1] == SUB_SET_CONFIG)
        frames.push_back(frame);
    return frames;
  }

  // False means that at least one of the controls is disabled, not that all are.
  bool MasterControlsEnabled() const {
    return form->HexEdit4->isEnabled() && form->HexEdit5->isEnabled() &&
           form->Edit25->isEnabled() && form->Button12->isEnabled() &&
           form->Button15->isEnabled() && form->GroupBox13->isEnabled() &&
           form->GroupBox14->isEnabled();
  }
};

TEST_F(SpiSettings, SetSendsRateAndModeAsOneByteAndStoresIt) {
  struct Case {
    int rate;
    int mode;
    bool slave;
    std::uint8_t config;
  };
  // The byte is the slave flag in bit 7, the mode from bit 4 and the rate in the low nibble: 0x80
  // + 0x30 + 8 is 0xB8. A master case follows the slave one, so the controls must also come back
  // into use.
  const Case cases[] = {
      {8, 3, false, 0x38}, {8, 3, true, 0xB8}, {2, 1, false, 0x12}, {0, 0, false, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.config));
    Forget();
    Set(c.rate, c.mode, c.slave);
    EXPECT_EQ(seams.messages, QStringList{"Set ok"});
    EXPECT_EQ(SetConfigFrames(), (std::vector<Bytes>{{MOD_SPI, SUB_SET_CONFIG, c.config}}));
    EXPECT_EQ(form->spiSettings->config1, c.config);
    EXPECT_EQ(firmware->Snapshot().spiConfig, c.config);
    // The accepted slave bit takes the master controls out of use.
    EXPECT_EQ(MasterControlsEnabled(), !c.slave);
    EXPECT_EQ(form->CheckBox27->isChecked(), c.slave);
  }
}

TEST_F(SpiSettings, SetPacksTheTimeoutsIn32Bits) {
  struct Case {
    const char* read;
    const char* write;
    std::uint32_t packed;
  };
  // A read value above 65535 carries into the write half.
  const Case cases[] = {{"100", "300", 0x012C0064u}, {"70000", "0", 70000u}, {"0", "0", 0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    seams.messages.clear();
    Set(2, 0, false, c.read, c.write);
    EXPECT_EQ(seams.messages, QStringList{"Set ok"});
    // The sum is read + write * 65536. For 70000 and 0 that is 0x00011170.
    EXPECT_EQ(form->spiSettings->timeouts, c.packed);
    std::uint8_t config = 0;
    std::uint32_t timeouts = 0;
    // The value is also read back through the library, so a record that is right by itself does
    // not pass.
    ASSERT_TRUE(TAQIO_SPIGetConfig(form->deviceIndex, &config, &timeouts));
    EXPECT_EQ(timeouts, c.packed);
    // The refresh shows the halves as stored.
    EXPECT_EQ(form->Edit21->text(), QString::number(c.packed & 0xFFFF));
    // 70000 comes back as 4464 in the read box and 1 in the write box.
    EXPECT_EQ(form->Edit22->text(), QString::number(c.packed >> 16));
  }
}

TEST_F(SpiSettings, ARateTheListDoesNotHoldIsKeptBySet) {
  form->spiSettings->config1 = 0x1C;  // rate index 12, mode 1
  form->FillSpiPage();
  EXPECT_EQ(form->ComboBox29->ItemIndex(), -1);
  EXPECT_EQ(form->ComboBox9->ItemIndex(), 1);
  // The handler is called without the Set helper, which would select a rate. With no item
  // selected, the stored nibble 12 is sent again, here with mode 1 as 0x1C.
  form->Button8Click();
  EXPECT_EQ(seams.messages, QStringList{"Set ok"});
  EXPECT_EQ(SetConfigFrames(), (std::vector<Bytes>{{MOD_SPI, SUB_SET_CONFIG, 0x1C}}));
}

// The adapter takes the configuration too late: the library's control write
// times out, Set shows nothing and the controls show the stored values again.
TEST_F(SpiSettings, ARefusedSetShowsNothingAndTheControlsJumpBack) {
  const std::uint8_t stored = form->spiSettings->config1;
  const std::uint32_t timeouts = form->spiSettings->timeouts;
  // The condition matches the configuration write alone, so other control requests are not held
  // up.
  HoldTooLong(serial, FrameKind::kControl, [](const Bytes& frame) {
    return frame.size() >= 2 && frame[0] == MOD_SPI && frame[1] == SUB_SET_CONFIG;
  });
  Set(8, 3, false, "100", "300");
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(form->spiSettings->config1, stored);
  EXPECT_EQ(form->spiSettings->timeouts, timeouts);
  // The expected items are decoded from the record as it was before the Set: rate in the low
  // nibble, mode in bits 4 and 5.
  EXPECT_EQ(form->ComboBox29->ItemIndex(), stored & 0x0F);
  EXPECT_EQ(form->ComboBox9->ItemIndex(), (stored >> 4) & 3);
  EXPECT_EQ(form->Edit21->text(), QString::number(timeouts & 0xFFFF));
  EXPECT_EQ(form->Edit22->text(), QString::number(timeouts >> 16));
}

class SpiSettingsWithoutAd : public SpiSettings {
 protected:
  void SetUp() override {
    // The serial must be replaced before the base SetUp, which plugs in and connects the adapter
    // it names.
    serial = kPlainSerial;
    SpiSettings::SetUp();
  }
};

TEST_F(SpiSettingsWithoutAd, SlaveModeIsRefusedWithNothingSentOrRefreshed) {
  ASSERT_FALSE(form->adVariant);
  Set(8, 3, true, "123");
  EXPECT_EQ(seams.messages, QStringList{"The device cannot work as slaver!"});
  EXPECT_TRUE(ControlFrames().empty());
  // Unlike after a failed write, the entries stay as typed, because the refusal comes before the
  // sending and the refresh.
  EXPECT_TRUE(form->CheckBox27->isChecked());
  EXPECT_EQ(form->Edit21->text(), "123");
  EXPECT_EQ(form->spiSettings->config1 & SPI_SLAVE, 0);
  // The master controls follow the accepted configuration, not the tick, so they stay usable here.
  EXPECT_TRUE(MasterControlsEnabled());
}

TEST_F(SpiSettings, TheFlashBoxEnablesConfig) {
  EXPECT_FALSE(form->Button43->isEnabled());
  form->CheckBox2->click();
  EXPECT_TRUE(form->Button43->isEnabled());
  form->CheckBox2->click();
  EXPECT_FALSE(form->Button43->isEnabled());
}

}  // namespace
