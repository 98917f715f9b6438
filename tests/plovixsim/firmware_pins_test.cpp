// The firmware's GPIO, chip-enable, PWM, ADC and trigger modules.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "firmware_test_frames.h"
#include "plovixsim/adapter_firmware.h"

namespace plovixsim {
namespace {

using namespace test;

// Tests share these helpers but not the firmware object, which is rebuilt in work mode 2 for each
// test. Pins therefore start as inputs, with no ADC channel enabled and the trigger disarmed.
class FirmwarePins : public ::testing::Test {
 protected:
  // Samples start after the module byte and come low byte first, so sample 1 sits in answer[3] and
  // answer[4]. Nothing is bounds-checked here, so the caller has to know that the answer is long
  // enough.
  std::uint16_t Sample(const Bytes& answer, std::size_t i) {
    return static_cast<std::uint16_t>(answer[1 + 2 * i] | (answer[2 + 2 * i] << 8));
  }
  // The count goes out high byte first, the opposite order to the samples that come back. A
  // request that gets no answer turns into an empty Bytes, which a size check then catches.
  Bytes AdcRead(std::uint16_t count) {
    return firmware
        .Bulk({0x86, 0x10, static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)})
        .value_or(Bytes{});
  }

  AdapterFirmware firmware{2};
};

// A set direction bit means input, so 0x0F leaves the upper four pins as outputs. They are driven
// high before the reset, so that the final check shows the reset clearing the driven levels as
// well as the direction.
TEST_F(FirmwarePins, GpioDirectionDefaultsToInputsAndResets) {
  EXPECT_EQ(firmware.Control({0x85, 0x13}), Checked(0x85, {0xFF}));
  firmware.Control({0x85, 0x12, 0x0F});
  EXPECT_EQ(firmware.Control({0x85, 0x13}), Checked(0x85, {0x0F}));
  firmware.Bulk({0x85, 0x11, 0xF0, 0x00});
  firmware.Control({0x85, 0x14});
  EXPECT_EQ(firmware.Control({0x85, 0x13}), Checked(0x85, {0xFF}));
  EXPECT_EQ(firmware.Snapshot().gpioDriven, 0x00);
}

// A read combines driven outputs with the outside levels on inputs. For direction 0x0F, applied
// 0x0C and value 0xFF, the outputs give 0xF0 and the inputs 0x0C, together 0xFC. In the third row
// the mask 0x80 takes the top bit out of 0xF0, which leaves 0x70.
TEST_F(FirmwarePins, GpioWriteDrivesOnlyUnreservedOutputs) {
  struct Case {
    std::uint8_t direction;
    std::uint8_t applied;  // levels from outside
    std::uint8_t value;
    std::uint8_t inputMask;
    std::uint8_t levels;  // what a read reports afterwards
  };
  const Case cases[] = {
      {0x00, 0x00, 0xA5, 0x00, 0xA5},  // all outputs, nothing reserved
      {0x0F, 0x0C, 0xFF, 0x00, 0xFC},  // low nibble inputs show what is applied
      {0x0F, 0x00, 0xFF, 0x80, 0x70},  // J7-03 reserved (ADC use): not driven
      {0xFF, 0x5A, 0xFF, 0x00, 0x5A},  // all inputs: the write drives nothing
  };
  for (const Case& c : cases) {
    // Each row needs its own firmware, because a reserved output keeps the level of an earlier
    // write and would carry one row's result into the next.
    AdapterFirmware fresh(2);
    fresh.Control({0x85, 0x12, c.direction});
    fresh.SetPinLevels(c.applied);
    EXPECT_EQ(fresh.Bulk({0x85, 0x11, c.value, c.inputMask}), std::nullopt);
    EXPECT_EQ(fresh.Bulk({0x85, 0x10}), Checked(0x85, {c.levels}))
        << "direction " << int(c.direction) << " mask " << int(c.inputMask);
  }
}

TEST_F(FirmwarePins, ReservedOutputKeepsItsEarlierLevel) {
  firmware.Control({0x85, 0x12, 0x00});
  firmware.Bulk({0x85, 0x11, 0x80, 0x00});
  // The new value would clear every pin, but mask 0x80 holds back bit 7, so the level from the
  // write before it stays.
  firmware.Bulk({0x85, 0x11, 0x00, 0x80});
  EXPECT_EQ(firmware.Bulk({0x85, 0x10}), Checked(0x85, {0x80}));
}

TEST_F(FirmwarePins, GpioFramesOnTheWrongChannelGetNoAnswer) {
  EXPECT_EQ(firmware.Control({0x85, 0x10}), std::nullopt);
  EXPECT_EQ(firmware.Bulk({0x85, 0x13}), std::nullopt);
  // A GPIO write needs both a value and an input mask, and here the mask is missing.
  EXPECT_EQ(firmware.Bulk({0x85, 0x11, 0x00}), std::nullopt);
}

TEST_F(FirmwarePins, ChipEnableOnOff) {
  EXPECT_EQ(firmware.Control({0x8D, 0x10}), Checked(0x8D, {0x00}));
  firmware.Control({0x8D, 0x11});
  EXPECT_EQ(firmware.Control({0x8D, 0x10}), Checked(0x8D, {0x01}));
  firmware.Control({0x8D, 0x14});
  EXPECT_EQ(firmware.Control({0x8D, 0x10}), Checked(0x8D, {0x00}));
}

// Duties travel low byte first: 0xE8, 0x03 is 0x03E8, or 1000. Bit 7 of the channel-count byte is
// set in replies while PWM runs, so a count of 4 reads back as 0x84 after the start and as 0x04
// after the stop.
TEST_F(FirmwarePins, PwmConfigurationAndRunningBit) {
  const Bytes duty = {0xE8, 0x03, 0xF4, 0x01, 0x00, 0x00, 0x64, 0x00};  // 1000 500 0 100
  firmware.Control(Concat({0x87, 0x12, 0x05, 0x04}, duty));
  EXPECT_EQ(firmware.Control({0x87, 0x13}), Checked(0x87, Concat({0x05, 0x04}, duty)));
  firmware.Control({0x87, 0x20});
  EXPECT_TRUE(firmware.Snapshot().pwmRunning);
  EXPECT_EQ(firmware.Control({0x87, 0x13}), Checked(0x87, Concat({0x05, 0x84}, duty)));
  firmware.Control({0x87, 0x21});
  EXPECT_EQ(firmware.Control({0x87, 0x13}).value()[2], 0x04);
  // PWM is started again so that the reset has a running bit to clear, not just a configuration.
  firmware.Control({0x87, 0x20});
  firmware.Control({0x87, 0x14});
  EXPECT_EQ(firmware.Control({0x87, 0x13}), Checked(0x87, Concat({0x00, 0x00}, Bytes(8, 0))));
}

TEST_F(FirmwarePins, PwmConfigurationOutOfRangeKeepsThePreviousOne) {
  firmware.Control({0x87, 0x12, 0x02, 0x01, 0xF4, 0x01, 0, 0, 0, 0, 0, 0});
  // Each frame breaks one limit but also carries other fields that differ from the accepted setup
  // of index 2, one channel and duty 500. Taking over part of a refused frame would therefore show
  // up in the snapshot.
  const Bytes refused[] = {
      {0x87, 0x12, 0x0B, 0x01, 0, 0, 0, 0, 0, 0, 0, 0},        // frequency index 11
      {0x87, 0x12, 0x00, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},        // count from an unselected list
      {0x87, 0x12, 0x00, 0x01, 0xE9, 0x03, 0, 0, 0, 0, 0, 0},  // duty 1001
  };
  for (const Bytes& frame : refused) firmware.Control(frame);
  const auto snap = firmware.Snapshot();
  EXPECT_EQ(snap.pwmFrequencyIndex, 2);
  EXPECT_EQ(snap.pwmChannelCount, 1);
  EXPECT_EQ(snap.pwmDuty[0], 500);
}

TEST_F(FirmwarePins, AdcConfigurationDefaultsMatchTheBenchLists) {
  // Positive inputs J7-03..J7-06 against GND, no channel enabled.
  EXPECT_EQ(firmware.Control({0x86, 0x13}), Checked(0x86, {0x00, 0x09, 0x19, 0x29, 0x39}));
  // The first byte enables channels, with bit 0 for CH1. The four after it are the input selectors
  // for CH1 to CH4, positive input in the high nibble and negative input in the low one.
  firmware.Control({0x86, 0x12, 0x05, 0x89, 0x98, 0x01, 0xFF});
  EXPECT_EQ(firmware.Control({0x86, 0x13}), Checked(0x86, {0x05, 0x89, 0x98, 0x01, 0xFF}));
  firmware.Control({0x86, 0x14});
  EXPECT_EQ(firmware.Control({0x86, 0x13}), Checked(0x86, {0x00, 0x09, 0x19, 0x29, 0x39}));
}

// The expected codes match mV * 4095 / 3300 rounded to the nearest integer: 350 mV gives 434.3, so
// 434, and 1650 mV gives 2047.5, so 2048. Negative differences end at 0. Nibbles 8 and 9 depend on
// the side: as positive input they are the temperature sensor and VDD, as negative input VREF and
// GND.
TEST_F(FirmwarePins, AdcSamplesFollowTheSelectedInputs) {
  ASSERT_TRUE(firmware.SetPinVoltage(0, 1650));  // J7-03
  ASSERT_TRUE(firmware.SetPinVoltage(1, 2000));  // J7-04
  ASSERT_TRUE(firmware.SetPinVoltage(7, 3300));  // J7-10
  struct Case {
    const char* what;
    std::uint8_t selector;
    std::uint16_t code;
  };
  const Case cases[] = {
      {"J7-03 - GND", 0x09, 2048},  // 1650 mV of 3300
      {"J7-10 - GND", 0x79, 4095},
      {"VDD - GND", 0x99, 4095},
      {"J7-04 - J7-03", 0x10, 434},  // 350 mV
      {"J7-03 - J7-04 clamps", 0x01, 0},
      {"VDD - VREF", 0x98, 2606},              // 2100 mV
      {"Int temp. - GND at 25 C", 0x89, 943},  // 760 mV
      {"unselected list reads 0 V", 0xF9, 0},
  };
  for (const Case& c : cases) {
    firmware.Control({0x86, 0x12, 0x01, c.selector, 0x09, 0x09, 0x09});
    const Bytes answer = AdcRead(1);
    // One sample makes four bytes: module, low byte, high byte and check byte. The ASSERT stops
    // the test before the indexing below could run past a shorter answer.
    ASSERT_EQ(answer.size(), 4u) << c.what;
    EXPECT_EQ(answer[3], 0x7A);
    EXPECT_EQ(Sample(answer, 0), c.code) << c.what;
  }
}

TEST_F(FirmwarePins, AdcCyclesThroughEnabledChannelsInOrder) {
  firmware.SetPinVoltage(0, 3300);
  firmware.SetPinVoltage(2, 1650);
  // CH1 J7-03, CH2 disabled, CH3 J7-05, CH4 VDD.
  firmware.Control({0x86, 0x12, 0x0D, 0x09, 0x19, 0x29, 0x99});
  const Bytes answer = AdcRead(5);
  // Five samples of two bytes plus the module and check bytes make 12. The order is CH1, CH3, CH4,
  // then CH1 and CH3 again, so the disabled CH2 takes up no slot.
  ASSERT_EQ(answer.size(), 12u);
  const std::uint16_t expected[] = {4095, 2048, 4095, 4095, 2048};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(Sample(answer, i), expected[i]) << i;
}

// J7-03 is bit 7 in the GPIO bytes but index 0 for SetPinVoltage. No voltage is applied here, so
// the full-scale code can only come from the level the pin drives itself.
TEST_F(FirmwarePins, AdcOutputPinReadsItsDrivenLevel) {
  firmware.Control({0x85, 0x12, 0x7F});  // J7-03 an output
  firmware.Bulk({0x85, 0x11, 0x80, 0x00});
  firmware.Control({0x86, 0x12, 0x01, 0x09, 0x09, 0x09, 0x09});
  EXPECT_EQ(Sample(AdcRead(1), 0), 4095);
}

TEST_F(FirmwarePins, AdcCountZeroAndNoChannel) {
  // A count of zero is answered with module and check byte even though no channel is enabled. A
  // nonzero count in the same state gets no answer at all.
  EXPECT_EQ(AdcRead(0), (Bytes{0x86, 0x7A}));
  EXPECT_EQ(firmware.Bulk({0x86, 0x10, 0x00, 0x01}), std::nullopt) << "no channel enabled";
  // Pin indices run from 0 to 7 and voltages up to 3300 mV, so both calls sit one step past a
  // limit.
  EXPECT_FALSE(firmware.SetPinVoltage(8, 100));
  EXPECT_FALSE(firmware.SetPinVoltage(0, 3301));
}

TEST_F(FirmwarePins, TriggerFiresOnceOnTheChosenEdgeWhileArmed) {
  std::atomic<int> fired{0};
  firmware.SetEventSink([&](std::uint32_t event) {
    EXPECT_EQ(event, 0xAAu);
    ++fired;
  });
  EXPECT_FALSE(firmware.InjectTriggerEdge(0)) << "not armed";
  firmware.Control({0x8E, 0x20});
  // An edge of the wrong kind does not use up the arming: the right edge fires on the next line
  // without arming again.
  EXPECT_FALSE(firmware.InjectTriggerEdge(1)) << "falling edge, rising chosen";
  EXPECT_TRUE(firmware.InjectTriggerEdge(0));
  EXPECT_FALSE(firmware.Snapshot().trigArmed);
  EXPECT_FALSE(firmware.InjectTriggerEdge(0)) << "firing disarmed the input";
  // The edge choice is 0 for rising and 1 for falling. It is stored apart from the arming, which
  // is why 0x20 has to follow before the next edge can fire.
  firmware.Control({0x8E, 0x12, 0x01});
  EXPECT_EQ(firmware.Control({0x8E, 0x13}), Checked(0x8E, {0x01}));
  firmware.Control({0x8E, 0x20});
  firmware.Control({0x8E, 0x21});
  EXPECT_FALSE(firmware.InjectTriggerEdge(1)) << "disarmed";
  firmware.Control({0x8E, 0x20});
  EXPECT_TRUE(firmware.InjectTriggerEdge(1));
  // Two of the injected edges were accepted, so any event sent for a refused one would raise this
  // count.
  EXPECT_EQ(fired.load(), 2);
  firmware.Control({0x8E, 0x12, 0x02});
  EXPECT_EQ(firmware.Control({0x8E, 0x13}), Checked(0x8E, {0x01})) << "unknown edge refused";
}

// The sink calls back into Control, so if a lock that Control needs were still held during the
// event, the first edge would hang. A second thread keeps the data pipe busy meanwhile, to make
// calls from both sides overlap.
TEST_F(FirmwarePins, EventSinkRunsWithoutTheFirmwareLock) {
  // The sink re-arms from inside the event, as the application does.
  std::atomic<int> fired{0};
  firmware.SetEventSink([&](std::uint32_t) {
    ++fired;
    firmware.Control({0x8E, 0x20});
  });
  firmware.Control({0x8E, 0x20});
  std::thread traffic([&] {
    for (int i = 0; i < 2000; ++i) firmware.Bulk({0x85, 0x10});
  });
  // Each edge succeeds only if the sink has already armed the input again, so the sink must have
  // finished before the next injection. EXPECT is used instead of ASSERT because returning early
  // with the thread still joinable would terminate the process.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(firmware.InjectTriggerEdge(0));
  traffic.join();
  EXPECT_EQ(fired.load(), 100);
}

}  // namespace
}  // namespace plovixsim
