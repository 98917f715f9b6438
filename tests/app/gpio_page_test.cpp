// The GPIO page on a simulated adapter: the ADC configuration and the pins it
// withdraws from GPIO use, pin directions and levels, and the sample lines
// of the "Raw data" memo.
#include <quarnel.h>

#include <QDir>
#include <bit>

#include "gpio_sim_fixture.h"

using plovixsim::Bytes;

namespace {

constexpr int kGnd = 9;
constexpr int kVref = 8;
constexpr int kIntTemp = 8;
constexpr int kNoItem = -1;

// Ticks the direction boxes of the pins in `inputs` and clears the others.
void ShowDirections(TMainForm& form, std::uint8_t inputs) {
  for (int pin = 0; pin < 8; ++pin)
    form.Pins(pin).direction->setChecked(inputs & form.Pins(pin).bit);
}

}  // namespace

TEST_F(GpioPageTest, AdcSetSendsTheChannelsAndWithdrawsTheirPins) {
  struct Case {
    const char* what;
    int channel;  // 1 to 4
    bool enabled;
    int positive;
    int negative;
    std::uint8_t selector;  // what the adapter receives for the channel
    std::uint8_t pinsInUse;
  };
  const Case cases[] = {
      {"CH1 on J7-03 against GND", 1, true, 0, kGnd, 0x09, 0x80},
      {"CH2 on J7-04 against J7-05", 2, true, 1, 2, 0x12, 0x60},
      {"Int temp. against VREF", 1, true, kIntTemp, kVref, 0x88, 0x00},
      {"CH3 not ticked, on J7-07 against J7-08", 3, false, 4, 5, 0x45, 0x00},
      {"a typed negative input counts as -1", 1, true, 0, kNoItem, 0xFF, 0x80},
      {"a typed positive input counts as -1", 4, true, kNoItem, kGnd, 0xF9, 0x00},
  };
  ConnectAndShowGpio();
  ShowDirections(*form, 0x00);  // all outputs: only the ADC withdraws value boxes
  form->Button28->click();
  ASSERT_EQ(seams.messages, QStringList{"Set OK"});

  for (const Case& c : cases) {
    for (int n = 1; n <= 4; ++n) ShowChannel(n, false, n - 1, kGnd);
    ShowChannel(c.channel, c.enabled, c.positive, c.negative);
    Forget();
    form->Button39->click();
    EXPECT_EQ(seams.messages, QStringList{"Set OK!"}) << c.what;

    const std::uint8_t mask = c.enabled ? std::uint8_t(1u << (c.channel - 1)) : 0;
    const auto adapter = Adapter();
    EXPECT_EQ(adapter.adcChannelMask, mask) << c.what;
    EXPECT_EQ(adapter.adcInputs[c.channel - 1], c.selector) << c.what;
    EXPECT_EQ(form->adcSettings->Adc()->channelMask, mask) << c.what;
    EXPECT_EQ(form->adcSettings->Adc()->inputs[c.channel - 1], c.selector) << c.what;
    // The pins were read again after the configuration.
    EXPECT_EQ(ControlFrames().back(), (Bytes{MOD_GPIO, SUB_GET_CONFIG})) << c.what;
    EXPECT_EQ(BulkFrames(), (std::vector<Bytes>{{MOD_GPIO, SUB_READ}})) << c.what;
    for (int pin = 0; pin < 8; ++pin) {
      const TMainForm::PinBoxes boxes = form->Pins(pin);
      const bool inUse = c.pinsInUse & boxes.bit;
      EXPECT_EQ(boxes.direction->isEnabled(), !inUse) << c.what << ", pin " << pin;
      EXPECT_EQ(boxes.value->isEnabled(), !inUse) << c.what << ", pin " << pin;
      EXPECT_FALSE(boxes.direction->isChecked()) << c.what << ", pin " << pin;
    }
  }
}

TEST_F(GpioPageTest, AdcSetConfirmsBeforeStoringAndResetConfirmsAfterShowing) {
  ConnectAndShowGpio();
  ShowChannel(1, true, 0, kGnd);
  std::uint8_t storedWhenShown = 0xEE;
  seams.onMessage = [&](const QString&) {
    storedWhenShown = form->adcSettings->Adc()->channelMask;
  };
  form->Button39->click();
  EXPECT_EQ(storedWhenShown, 0x00);
  EXPECT_EQ(form->adcSettings->Adc()->channelMask, 0x01);
  EXPECT_FALSE(form->CheckBox8->isEnabled());

  // Reset: the adapter's reset configuration (no channel, selectors 09 19 29
  // 39) is already in the controls and the pins are free when "Reset OK" shows.
  ShowChannel(2, true, 5, 6);  // an edit not sent
  Forget();
  bool shownWhenConfirmed = false;
  seams.onMessage = [&](const QString&) {
    shownWhenConfirmed = !form->CheckBox3->isChecked() && !form->CheckBox4->isChecked() &&
                         form->ComboBox6->ItemIndex() == 1 &&
                         form->ComboBox19->ItemIndex() == kGnd && form->CheckBox8->isEnabled();
  };
  form->Button40->click();
  EXPECT_EQ(seams.messages, QStringList{"Reset OK"});
  EXPECT_TRUE(shownWhenConfirmed);
  EXPECT_EQ(Adapter().adcChannelMask, 0x00);
  EXPECT_EQ(form->adcSettings->Adc()->channelMask, 0x00);
  const std::uint8_t resetInputs[4] = {0x09, 0x19, 0x29, 0x39};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(form->adcSettings->Adc()->inputs[n], resetInputs[n]) << n;
  EXPECT_EQ(ControlFrames(),
            (std::vector<Bytes>{
                {MOD_ADC, SUB_RESET}, {MOD_ADC, SUB_GET_CONFIG}, {MOD_GPIO, SUB_GET_CONFIG}}));
}

TEST_F(GpioPageTest, InputPinsShowTheLevelsReadAndOnlyOutputsCanBeChanged) {
  Bench({"pins", "5A"});
  ConnectAndShowGpio();
  ShowDirections(*form, 0x0F);  // J7-07 .. J7-10 inputs
  form->Button28->click();
  EXPECT_EQ(seams.messages, QStringList{"Set OK"});
  EXPECT_EQ(Adapter().gpioDirection, 0x0F);
  EXPECT_EQ(form->gpioSettings->config0, 0x0F);
  EXPECT_EQ(form->gpioSettings->config1, 0x0A);  // the inputs' applied levels, outputs low
  for (int pin = 0; pin < 8; ++pin) {
    const TMainForm::PinBoxes boxes = form->Pins(pin);
    EXPECT_TRUE(boxes.direction->isEnabled()) << pin;
    EXPECT_EQ(boxes.value->isEnabled(), pin < 4) << pin;
    EXPECT_EQ(boxes.value->isChecked(), (0x0A & boxes.bit) != 0) << pin;
  }

  // Direction "Reset": the adapter's pins become inputs again, without a word.
  Forget();
  form->Button35->click();
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(ControlFrames(),
            (std::vector<Bytes>{{MOD_GPIO, SUB_RESET}, {MOD_GPIO, SUB_GET_CONFIG}}));
  EXPECT_EQ(form->gpioSettings->config0, 0xFF);
  for (int pin = 0; pin < 8; ++pin) {
    EXPECT_TRUE(form->Pins(pin).direction->isChecked()) << pin;
    EXPECT_FALSE(form->Pins(pin).value->isEnabled()) << pin;
  }

  // Value "Read" shows the levels now applied.
  Bench({"pins", "A5"});
  form->Button30->click();
  EXPECT_EQ(form->gpioSettings->config1, 0xA5);
  for (int pin = 0; pin < 8; ++pin)
    EXPECT_EQ(form->Pins(pin).value->isChecked(), (0xA5 & form->Pins(pin).bit) != 0) << pin;
}

TEST_F(GpioPageTest, WriteNeverDrivesInputsOrPinsInAdcUse) {
  ConnectAndShowGpio();
  ShowDirections(*form, 0x0F);
  form->Button28->click();
  // CH1 on J7-03 is ticked but not sent: "Write" takes the controls as they stand.
  ShowChannel(1, true, 0, kGnd);
  for (int pin = 0; pin < 8; ++pin) form->Pins(pin).value->setChecked(true);
  Forget();
  form->Button29->click();
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(BulkFrames(), (std::vector<Bytes>{{MOD_GPIO, SUB_WRITE, 0xFF, 0x8F}}));
  EXPECT_EQ(form->gpioSettings->config1, 0xFF);
  // J7-04 .. J7-06 are driven high; J7-03 stays low, the inputs read nothing applied.
  EXPECT_TRUE(WaitUntil([&] { return Adapter().gpioLevels == 0x70; })) << int(Adapter().gpioLevels);
  // No refresh: the interlock has not run, so J7-03's boxes are still enabled.
  EXPECT_TRUE(form->CheckBox8->isEnabled());
  EXPECT_TRUE(form->CheckBox19->isEnabled());
}

TEST_F(GpioPageTest, EachSampleSetAppendsOneLine) {
  Bench({"volt", "J7-03", "25"});  // 0x001F
  Bench({"volt", "J7-04", "0"});
  Bench({"volt", "J7-05", "3300"});  // full scale
  Bench({"volt", "J7-06", "1650"});  // 0x0800
  ConnectAndShowGpio();
  struct Case {
    const char* what;
    std::uint8_t channels;  // ticked before "Set", each on its own pin against GND
    const char* line;
  };
  const Case cases[] = {
      {"one channel", 0x01, "001F    0x001F  "},
      {"CH1 and CH3", 0x05, "001F0FFF    0x001F  0x0FFF  "},
      {"four channels", 0x0F, "001F00000FFF0800    0x001F  0x0000  0x0FFF  0x0800  "},
  };
  QStringList lines;
  for (const Case& c : cases) {
    for (int n = 1; n <= 4; ++n) ShowChannel(n, c.channels & (1u << (n - 1)), n - 1, kGnd);
    form->Button39->click();
    Forget();
    form->ReadAdcSamples();
    const auto count = std::uint8_t(std::popcount(c.channels));
    EXPECT_EQ(BulkFrames(), (std::vector<Bytes>{{MOD_ADC, SUB_READ, 0x00, count}})) << c.what;
    lines << QString::fromLatin1(c.line);
    EXPECT_EQ(form->Memo1->toPlainText(), lines.join('\n')) << c.what;
  }

  // A failed read: the line of four blanks, no message.
  sim.InjectFault(serial, MOD_ADC, plovixsim::FaultKind::kWrongCheck);
  form->ReadAdcSamples();
  lines << QStringLiteral("    ");
  EXPECT_EQ(form->Memo1->toPlainText(), lines.join('\n'));

  // The stored mask counts, bits 4 to 7 not at all: no sample asked for.
  form->adcSettings->Adc()->channelMask = 0x10;
  form->CheckBox3->setChecked(true);
  Forget();
  form->ReadAdcSamples();
  EXPECT_EQ(BulkFrames(), (std::vector<Bytes>{{MOD_ADC, SUB_READ, 0x00, 0x00}}));
  lines << QStringLiteral("    ");
  EXPECT_EQ(form->Memo1->toPlainText(), lines.join('\n'));
  EXPECT_TRUE(seams.messages.isEmpty());

  form->Button34->click();
  EXPECT_TRUE(form->Memo1->toPlainText().isEmpty());
}

TEST_F(GpioPageTest, WritesAScreenshotConnectedToTheDemoAdapter) {
  const QByteArray directory = qgetenv("PLOVIX_SCREENSHOT_DIR");
  if (directory.isEmpty()) GTEST_SKIP() << "PLOVIX_SCREENSHOT_DIR not set";
  Bench({"demo"});
  ConnectAndShowGpio();
  for (int n = 1; n <= 4; ++n) ShowChannel(n, true, n - 1, kGnd);
  form->Button39->click();
  ShowDirections(*form, 0xF0);
  form->Button28->click();
  for (int i = 0; i < 40; ++i) {
    // One sample set per timer tick, CH1's input rising, the window updated in between.
    Bench({"volt", "J7-03", std::to_string(i * 80)});
    form->ReadAdcSamples();
    QCoreApplication::processEvents();
  }
  form->CheckBox7->setChecked(true);
  QCoreApplication::processEvents();
  const QString file =
      QDir(QString::fromLocal8Bit(directory)).filePath(QStringLiteral("sheet-GPIO-connected.png"));
  EXPECT_TRUE(form->grab().save(file)) << file.toStdString();
}
