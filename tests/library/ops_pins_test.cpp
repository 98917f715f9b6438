// GPIO, chip enable, PWM and ADC exports against the simulated adapter.
#include <gtest/gtest.h>

#include <array>

#include "ops_fixture.h"

namespace ops {
namespace {

// The tests look at an export from both ends: the frame as the adapter received it, and then
// either the adapter's own state or the value read back through the library.
class PinOps : public OpsFixture {};

TEST_F(PinOps, DirectionsAndLevels) {
  ASSERT_TRUE(TAQIO_SetGPIOConfig(index, 0x0F));
  EXPECT_EQ(OnlyFrame(FrameKind::kControl), (Bytes{0x85, 0x12, 0x0F}));
  std::uint8_t direction = 0;
  ASSERT_TRUE(TAQIO_GetGPIOConfig(index, &direction));
  EXPECT_EQ(direction, 0x0F);

  sim.ClearFrames(kSerial);
  ASSERT_TRUE(TAQIO_GPIOWrite(index, 0xA5, 0x0F));
  EXPECT_EQ(OnlyFrame(FrameKind::kBulk), (Bytes{0x85, 0x11, 0xA5, 0x0F}));
  firmware->SetPinLevels(0x03);
  // The write above was a bulk frame too, so it has to be cleared before OnlyFrame can judge the
  // read by itself.
  sim.ClearFrames(kSerial);
  std::uint8_t value = 0;
  ASSERT_TRUE(TAQIO_GPIORead(index, &value));
  EXPECT_EQ(OnlyFrame(FrameKind::kBulk), (Bytes{0x85, 0x10}));
  // The upper half comes from the written 0xA5 (0xA0) and the lower half, set as inputs by 0x0F,
  // from the applied levels 0x03, which together give 0xA3.
  EXPECT_EQ(value, 0xA3);  // outputs driven A_, inputs as applied
}

TEST_F(PinOps, ChipEnableOnForAnyNonZeroAndOffForZero) {
  ASSERT_TRUE(TAQIO_SetCE(index, 2));
  EXPECT_TRUE(firmware->Snapshot().ce);
  // Neither 0 nor 1, so a call that reports success without storing a state would be noticed.
  std::uint8_t state = 0x55;
  ASSERT_TRUE(TAQIO_GetCE(index, &state));
  EXPECT_EQ(state, 1);
  ASSERT_TRUE(TAQIO_SetCE(index, 0));
  EXPECT_FALSE(firmware->Snapshot().ce);
  // The frames stand in call order: on is 0x11, the query 0x10, off 0x14. The 2 passed to SetCE
  // leaves no trace in the first one, which is why the state reads back as 1.
  const auto frames = FramesOf(FrameKind::kControl);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0], (Bytes{0x8D, 0x11}));
  EXPECT_EQ(frames[1], (Bytes{0x8D, 0x10}));
  EXPECT_EQ(frames[2], (Bytes{0x8D, 0x14}));
}

TEST_F(PinOps, PwmDutiesTravelLowByteFirst) {
  const std::uint16_t duty[4] = {1000, 500, 0, 100};
  ASSERT_TRUE(TAQIO_SetPWMConfig(index, 5, 4, duty));
  // After the frequency and the count each duty takes two bytes: 1000 is 0x03E8 and goes out as E8
  // 03, 500 is 0x01F4 and goes out as F4 01.
  EXPECT_EQ(OnlyFrame(FrameKind::kControl),
            (Bytes{0x87, 0x12, 0x05, 0x04, 0xE8, 0x03, 0xF4, 0x01, 0x00, 0x00, 0x64, 0x00}));
  const auto snapshot = firmware->Snapshot();
  EXPECT_EQ(snapshot.pwmDuty, (std::array<std::uint16_t, 4>{1000, 500, 0, 100}));

  // Started before the read back, so that the returned count carries the running flag on top of
  // the 4.
  ASSERT_TRUE(TAQIO_StartPWM(index));
  std::uint8_t frequency = 0, count = 0;
  std::uint16_t back[4] = {};
  ASSERT_TRUE(TAQIO_GetPWMConfig(index, &frequency, &count, back));
  EXPECT_EQ(frequency, 5);
  EXPECT_EQ(count, 4 | PWM_RUNNING);
  // Both sides are put into std::array because comparing plain arrays would compare their
  // addresses.
  const std::array<std::uint16_t, 4> expected{1000, 500, 0, 100};
  const std::array<std::uint16_t, 4> got{back[0], back[1], back[2], back[3]};
  EXPECT_EQ(got, expected);
  ASSERT_TRUE(TAQIO_StopPWM(index));
  EXPECT_FALSE(firmware->Snapshot().pwmRunning);
}

TEST_F(PinOps, PwmReplyIsDecoded) {
  // A scripted reply tests the decoding apart from the simulator's own encoding. The last byte
  // complements the module byte: 0x87 + 0x79 = 0x100.
  Answer(FrameKind::kControl,
         {0x87, 0x05, 0x84, 0xE8, 0x03, 0xF4, 0x01, 0x00, 0x00, 0x64, 0x00, 0x79});
  std::uint8_t frequency = 0, count = 0;
  std::uint16_t duty[4] = {};
  ASSERT_TRUE(TAQIO_GetPWMConfig(index, &frequency, &count, duty));
  EXPECT_EQ(frequency, 5);
  // The count byte is handed on as received, with its high bit still set.
  EXPECT_EQ(count, 0x84);
  EXPECT_EQ(duty[0], 1000);
  EXPECT_EQ(duty[1], 500);
  EXPECT_EQ(duty[2], 0);
  EXPECT_EQ(duty[3], 100);
}

TEST_F(PinOps, AdcConfigurationRoundTrip) {
  const std::uint8_t inputs[4] = {0x99, 0xA9, 0x19, 0x39};
  ASSERT_TRUE(TAQIO_SetADCConfig(index, 0x03, inputs));
  // The mask 0x03 selects two channels, yet the input bytes of all four travel and are read back.
  EXPECT_EQ(OnlyFrame(FrameKind::kControl), (Bytes{0x86, 0x12, 0x03, 0x99, 0xA9, 0x19, 0x39}));
  std::uint8_t mask = 0;
  std::uint8_t back[4] = {};
  ASSERT_TRUE(TAQIO_GetADCConfig(index, &mask, back));
  EXPECT_EQ(mask, 0x03);
  EXPECT_EQ(Bytes(back, back + 4), Bytes(inputs, inputs + 4));
}

// The sample count goes out high byte first, unlike the PWM duties: 300 is 0x012C and is sent as
// 01 2C.
struct AdcCase {
  std::uint16_t count;
  Bytes request;
};

// Channel 1 measures VDD against GND (full scale), channel 2 an open input
// (0), so the samples alternate.
TEST_F(PinOps, AdcReadOfZeroFourAndThreeHundredSamples) {
  const std::uint8_t inputs[4] = {0x99, 0xA9, 0x19, 0x39};
  ASSERT_TRUE(TAQIO_SetADCConfig(index, 0x03, inputs));
  const AdcCase cases[] = {
      {0, {0x86, 0x10, 0x00, 0x00}},
      {4, {0x86, 0x10, 0x00, 0x04}},
      {300, {0x86, 0x10, 0x01, 0x2C}},
  };
  for (const AdcCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " samples");
    sim.ClearFrames(kSerial);
    // One element more than requested acts as a guard behind the samples, and it keeps the vector
    // from being empty when the count is 0. 0xBEEF is above 4095, so it can't be mistaken for a
    // sample.
    std::vector<std::uint16_t> samples(c.count + 1, 0xBEEF);
    ASSERT_TRUE(TAQIO_ADCRead(index, samples.data(), c.count));
    EXPECT_EQ(OnlyFrame(FrameKind::kBulk), c.request);
    for (std::uint16_t i = 0; i < c.count; ++i) {
      // Even positions hold channel 1 at 4095, the top of a 12-bit range, and odd ones channel 2.
      // ASSERT stops at the first wrong sample instead of reporting up to 300 of them.
      ASSERT_EQ(samples[i], i % 2 == 0 ? 4095 : 0) << "sample " << i;
    }
    EXPECT_EQ(samples[c.count], 0xBEEF);
  }
}

}  // namespace
}  // namespace ops
