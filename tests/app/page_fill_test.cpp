// The page fills: the SPI, ADC, GPIO and PWM controls show the settings
// records, and the pins in ADC use are withdrawn from GPIO use.
#include <gtest/gtest.h>
#include <quarnel.h>

#include "app_test_support.h"
#include "main_form.h"
#include "text/pwm_duty_text.h"

namespace {

// The tests write the settings records by hand and call the fill methods themselves, so the
// controls are judged against known record bytes. The form is a member, so each test starts with a
// new one.
class PageFillTest : public QtTest {
 protected:
  TMainForm form;
};

TEST_F(PageFillTest, SpiFillShowsRateModeSlaveAndTimeouts) {
  struct Case {
    std::uint8_t config;
    int rate;
    int mode;
    bool slave;
  };
  // The low nibble is the rate's list index, bits 4 and 5 are the mode and bit 7 is the slave
  // flag: 0xB8 is 0x80 + 3 * 16 + 8. In 0x0C the rate index 12 has no item, so nothing is
  // selected. The case after the slave one needs the fill to enable the master controls again.
  const Case cases[] = {
      {0x38, 8, 3, false}, {0xB8, 8, 3, true}, {0x12, 2, 1, false}, {0x0C, -1, 0, false}};
  for (const Case& c : cases) {
    form.spiSettings->config1 = c.config;
    // The read time-out sits in the low 16 bits and the write time-out in the high 16, hence 100
    // in Edit21 and 300 in Edit22.
    form.spiSettings->timeouts = 300u << 16 | 100u;
    form.trigSettings->config1 = TRIG_EDGE_FALLING;
    form.FillSpiPage();
    EXPECT_EQ(form.ComboBox29->ItemIndex(), c.rate) << int(c.config);
    EXPECT_EQ(form.ComboBox9->ItemIndex(), c.mode) << int(c.config);
    EXPECT_EQ(form.CheckBox27->isChecked(), c.slave) << int(c.config);
    EXPECT_EQ(form.Edit21->text(), QStringLiteral("100"));
    EXPECT_EQ(form.Edit22->text(), QStringLiteral("300"));
    EXPECT_EQ(form.ComboBox4->ItemIndex(), TRIG_EDGE_FALLING);
    // WA_ForceDisabled is set on a widget that was disabled itself. isEnabled() would also be
    // false under a disabled parent and could hide a control the fill missed.
    for (QWidget* master :
         std::initializer_list<QWidget*>{form.GroupBox13, form.GroupBox14, form.HexEdit4,
                                         form.HexEdit5, form.Button12, form.Button15, form.Edit25})
      EXPECT_EQ(master->testAttribute(Qt::WA_ForceDisabled), c.slave)
          << master->objectName().toStdString() << " " << int(c.config);
  }
}

TEST_F(PageFillTest, AdcFillShowsChannelsAndInputs) {
  AdcBlock* adc = form.adcSettings->Adc();
  adc->channelMask = 0x05;
  // Each byte holds two list indexes, the high nibble for ComboBox5 to 8 and the low one for
  // ComboBox18 to 21: 0x34 gives 3 and 4.
  const std::uint8_t inputs[4] = {0x09, 0x34, 0x8F, 0xA0};
  std::copy(std::begin(inputs), std::end(inputs), adc->inputs);
  form.FillAdcControls();
  EXPECT_TRUE(form.CheckBox3->isChecked());
  EXPECT_FALSE(form.CheckBox4->isChecked());
  EXPECT_TRUE(form.CheckBox5->isChecked());
  EXPECT_FALSE(form.CheckBox6->isChecked());
  EXPECT_EQ(form.ComboBox5->ItemIndex(), 0);
  EXPECT_EQ(form.ComboBox18->ItemIndex(), 9);
  EXPECT_EQ(form.ComboBox6->ItemIndex(), 3);
  EXPECT_EQ(form.ComboBox19->ItemIndex(), 4);
  EXPECT_EQ(form.ComboBox7->ItemIndex(), 8);
  EXPECT_EQ(form.ComboBox20->ItemIndex(), -1);  // nibble 15: no item
  EXPECT_EQ(form.ComboBox8->ItemIndex(), -1);   // nibble 10: no item
  EXPECT_EQ(form.ComboBox21->ItemIndex(), 0);
}

TEST_F(PageFillTest, PinsInAdcUseAreWithdrawnFromBothRows) {
  struct Case {
    const char* what;
    std::uint8_t mask;
    std::uint8_t inputs[4];
    std::uint8_t pinsInUse;
  };
  // Input n from 0 to 7 takes the pin bit 0x80 >> n, and 8 and 9 take none. So 0x12 uses 0x40 and
  // 0x20, together 0x60.
  const Case cases[] = {
      {"CH1 on J7-03 against GND", 0x01, {0x09, 0, 0, 0}, 0x80},
      {"CH2 on J7-04 against J7-05", 0x02, {0, 0x12, 0, 0}, 0x60},
      {"Int temp. against VREF takes no pin", 0x01, {0x88, 0, 0, 0}, 0x00},
      {"a channel not ticked takes no pin", 0x00, {0x01, 0x23, 0x45, 0x67}, 0x00},
      {"all four channels", 0x0F, {0x01, 0x23, 0x45, 0x67}, 0xFF},
  };
  for (const Case& c : cases) {
    AdcBlock* adc = form.adcSettings->Adc();
    adc->channelMask = c.mask;
    std::copy(std::begin(c.inputs), std::end(c.inputs), adc->inputs);
    // With outputs throughout, a disabled value box can only come from ADC use, because an input
    // pin's value box is disabled as well.
    form.gpioSettings->config0 = 0x00;  // all outputs
    form.gpioSettings->config1 = 0x00;
    form.FillAdcControls();
    // The mask is checked before the GPIO fill, which tells a wrong mask from a wrongly filled
    // row.
    EXPECT_EQ(form.AdcPinMask(), c.pinsInUse) << c.what;
    form.FillGpioControls();
    for (int pin = 0; pin < 8; ++pin) {
      const TMainForm::PinBoxes boxes = form.Pins(pin);
      const bool inUse = c.pinsInUse & boxes.bit;
      EXPECT_EQ(boxes.direction->isEnabled(), !inUse) << c.what << " pin " << pin;
      EXPECT_EQ(boxes.value->isEnabled(), !inUse) << c.what << " pin " << pin;
    }
  }
}

TEST_F(PageFillTest, InputPinsShowTheirLevelsWithoutBeingWritable) {
  form.adcSettings->Adc()->channelMask = 0;
  // A set bit means input, and pin 0 has the highest bit, so 0x0F covers pins 4 to 7.
  form.gpioSettings->config0 = 0x0F;  // J7-07 .. J7-10 inputs
  form.gpioSettings->config1 = 0x81;  // J7-03 and J7-10 high
  form.FillAdcControls();
  form.FillGpioControls();
  for (int pin = 0; pin < 8; ++pin) {
    const TMainForm::PinBoxes boxes = form.Pins(pin);
    EXPECT_EQ(boxes.direction->isChecked(), pin >= 4) << pin;
    EXPECT_TRUE(boxes.direction->isEnabled()) << pin;
    EXPECT_EQ(boxes.value->isEnabled(), pin < 4) << pin;
    // Pin 7 is a high input, ticked but disabled; pin 0 is a high output, ticked and enabled.
    EXPECT_EQ(boxes.value->isChecked(), pin == 0 || pin == 7) << pin;
  }
}

TEST_F(PageFillTest, PwmFillShowsCountFrequencyRunningAndDuties) {
  PwmBlock* pwm = form.pwmSettings->Pwm();
  // Bit 7 is the running flag and the rest the channel count: 0x83 shows 3 and the caption "Stop".
  pwm->channelCount = 0x83;
  pwm->frequencyIndex = 10;
  // Duties are in tenths of a percent, from 0 to 1000, so 505 reads "50.5".
  const std::uint16_t duty[4] = {0, 5, 505, 1000};
  std::copy(std::begin(duty), std::end(duty), pwm->duty);
  form.FillPwmControls();
  EXPECT_EQ(form.ComboBox11->ItemIndex(), 3);
  EXPECT_EQ(form.ComboBox16->ItemIndex(), 10);
  EXPECT_EQ(form.Button31->text(), QStringLiteral("Stop"));
  const char* texts[4] = {"0.0", "0.5", "50.5", "100.0"};
  QLineEdit* edits[4] = {form.Edit39, form.Edit40, form.Edit41, form.Edit42};
  TUpDown* arrows[4] = {form.UpDown1, form.UpDown2, form.UpDown3, form.UpDown4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(edits[i]->text(), QString::fromLatin1(texts[i])) << i;
    EXPECT_EQ(arrows[i]->Position(), duty[i]) << i;
    EXPECT_EQ(arrows[i]->Increment, 10) << i;
  }

  pwm->channelCount = 0x05;  // no such item
  pwm->frequencyIndex = 11;  // no such item
  // The tick selects fine steps of 0.1 %, an increment of 1 in place of 10.
  form.CheckBox7->setChecked(true);
  form.FillPwmControls();
  EXPECT_EQ(form.ComboBox11->ItemIndex(), -1);
  EXPECT_EQ(form.ComboBox16->ItemIndex(), -1);
  EXPECT_EQ(form.Button31->text(), QStringLiteral("Start"));
  EXPECT_EQ(form.UpDown1->Increment, 1);
}

TEST_F(PageFillTest, UpDownStepsStopAtItsEnds) {
  TUpDown& arrows = *form.UpDown1;
  int clicks = 0;
  arrows.OnClick = [&](bool) { ++clicks; };
  arrows.Increment = 10;
  arrows.SetPosition(995);
  arrows.Step(true);
  EXPECT_EQ(arrows.Position(), 1000);
  arrows.Step(true);
  EXPECT_EQ(arrows.Position(), 1000);
  arrows.SetPosition(3);
  arrows.Step(false);
  EXPECT_EQ(arrows.Position(), 0);
  // The three steps count as clicks, including the one at 1000 that moves nothing; the two
  // SetPosition calls do not count.
  EXPECT_EQ(clicks, 3);
}

}  // namespace
