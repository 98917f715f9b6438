// The fault matrix: a representative export of each exchange pattern and
// family meets each fault the simulator can inject on its answer. Every
// fault gives false with the caller's outputs untouched; without a fault
// the same call succeeds and writes them. A wrong-module answer carries the
// check byte right for its module, so only the echo test can catch it.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>

#include "ops_fixture.h"

namespace ops {
namespace {

struct Operation {
  const char* name;
  std::uint8_t module;
  bool oneByteAnswer;    // a confirmation without check byte
  std::uint32_t lateMs;  // past the longest wait of the exchange
  std::function<void(plovixsim::AdapterFirmware&)> setup;
  std::function<bool(std::uint8_t, Outputs&)> call;
};

const std::uint8_t kData[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

const Operation kOperations[] = {
    {"I2cGetConfig", MOD_I2C, false, 600, nullptr,
     [](std::uint8_t i, Outputs& o) {
       return TAQIO_I2cGetConfig(i, o.bytes, o.bytes + 1, &o.dword);
     }},
    {"I2cAutoGetAddress", MOD_I2C, false, 600, nullptr,
     [](std::uint8_t i, Outputs& o) { return TAQIO_I2cAutoGetAddress(i, o.bytes); }},
    {"I2cRead", MOD_I2C, false, 600,
     [](plovixsim::AdapterFirmware& f) { f.AttachRegisterSlave(0x50); },
     [](std::uint8_t i, Outputs& o) { return TAQIO_I2cRead(i, 0x50, kData, 1, o.bytes, 8); }},
    {"I2cWriteEEProm", MOD_I2C, true, 600,
     [](plovixsim::AdapterFirmware& f) { f.AttachEeprom(1, 0xA0); },
     [](std::uint8_t i, Outputs&) { return TAQIO_I2cWriteEEProm(i, 0xA0, 1, 4, kData, 12); }},
    {"SPIGetConfig", MOD_SPI, false, 600, nullptr,
     [](std::uint8_t i, Outputs& o) { return TAQIO_SPIGetConfig(i, o.bytes, &o.dword); }},
    {"SPIRead", MOD_SPI, false, 600, nullptr,
     [](std::uint8_t i, Outputs& o) { return TAQIO_SPIRead(i, kData, 2, o.bytes, 16); }},
    {"TrigGetConfig", MOD_TRIG, false, 600, nullptr,
     [](std::uint8_t i, Outputs& o) { return TAQIO_TrigGetConfig(i, o.bytes); }},
    {"GetCE", MOD_CE, false, 600, nullptr,
     [](std::uint8_t i, Outputs& o) { return TAQIO_GetCE(i, o.bytes); }},
    {"GetPWMConfig", MOD_PWM, false, 600, nullptr,
     [](std::uint8_t i, Outputs& o) {
       return TAQIO_GetPWMConfig(i, o.bytes, o.bytes + 1, o.words);
     }},
    {"GPIORead", MOD_GPIO, false, 1000, nullptr,
     [](std::uint8_t i, Outputs& o) { return TAQIO_GPIORead(i, o.bytes); }},
    {"ADCRead", MOD_ADC, false, 2600,
     [](plovixsim::AdapterFirmware& f) {
       f.Control({MOD_ADC, SUB_SET_CONFIG, 0x01, 0x99, 0x99, 0x99, 0x99});
     },
     [](std::uint8_t i, Outputs& o) { return TAQIO_ADCRead(i, o.words, 4); }},
    {"GetVersion firmware", MOD_SYS, false, 600, nullptr,
     [](std::uint8_t i, Outputs& o) { return TAQIO_GetVersion(i, VERSION_FIRMWARE, o.text); }},
};

const FaultKind kFaults[] = {
    FaultKind::kNone,        FaultKind::kNoAnswer,   FaultKind::kLate,   FaultKind::kShort,
    FaultKind::kWrongModule, FaultKind::kWrongCheck, FaultKind::kRemove,
};

using FaultCase = std::tuple<int, FaultKind>;

int OperationIndex(const std::string& name) {
  for (std::size_t i = 0; i < std::size(kOperations); ++i) {
    if (name == kOperations[i].name) return static_cast<int>(i);
  }
  return -1;
}

class FaultMatrix : public OpsFixture, public testing::WithParamInterface<FaultCase> {};

TEST_P(FaultMatrix, FaultGivesFalseAndLeavesOutputs) {
  const Operation& operation = kOperations[std::get<0>(GetParam())];
  const FaultKind fault = std::get<1>(GetParam());
  if (operation.setup) operation.setup(*firmware);
  if (fault != FaultKind::kNone) {
    sim.InjectFault(kSerial, operation.module, fault, 1,
                    fault == FaultKind::kLate ? operation.lateMs : 0);
  }
  Outputs outputs;
  const bool result = operation.call(index, outputs);
  if (fault == FaultKind::kNone) {
    EXPECT_TRUE(result);
    if (!operation.oneByteAnswer) {
      EXPECT_FALSE(outputs.Untouched());
    }
  } else {
    EXPECT_FALSE(result);
    EXPECT_TRUE(outputs.Untouched());
  }
  if (fault == FaultKind::kLate) LetLateAnswerArrive();
}

std::string CaseName(const testing::TestParamInfo<FaultCase>& info) {
  std::string name = kOperations[std::get<0>(info.param)].name;
  name += "_";
  name += plovixsim::FaultKindName(std::get<1>(info.param));
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Ops, FaultMatrix,
                         testing::Combine(testing::Range(0,
                                                         static_cast<int>(std::size(kOperations))),
                                          testing::ValuesIn(kFaults)),
                         CaseName);

// Only a one-byte confirmation can be a bad confirmation.
INSTANTIATE_TEST_SUITE_P(OpsConfirm, FaultMatrix,
                         testing::Combine(testing::Values(OperationIndex("I2cWriteEEProm")),
                                          testing::Values(FaultKind::kBadConfirm)),
                         CaseName);

// Removal in the middle of a page-by-page EEPROM write: the chunk before it
// stays written, the rest never arrives.
TEST_F(OpsFixture, RemovalMidTransferEndsAPageWrite) {
  ASSERT_TRUE(firmware->AttachEeprom(1, 0xA0));
  std::atomic<int> chunk{0};
  sim.SetHook(kSerial, [this, &chunk](FrameKind kind, const Bytes&) {
    // Armed while the first chunk passes, so the second one meets it.
    if (kind == FrameKind::kBulk && ++chunk == 1) {
      sim.InjectFault(kSerial, MOD_I2C, FaultKind::kRemove);
    }
    return HookResult{};
  });
  EXPECT_FALSE(TAQIO_I2cWriteEEProm(index, 0xA0, 1, 0, kData, 16));
  EXPECT_EQ(chunk.load(), 1);
  const auto contents = firmware->I2cContents(0xA0);
  ASSERT_TRUE(contents);
  EXPECT_EQ(Bytes(contents->begin(), contents->begin() + 8), Bytes(kData, kData + 8));
  EXPECT_EQ(Bytes(contents->begin() + 8, contents->begin() + 16), Bytes(8, 0xFF));
}

}  // namespace
}  // namespace ops
