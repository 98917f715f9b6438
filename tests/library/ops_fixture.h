// One simulated adapter plugged and opened through the library, with the
// simulator's record of what the adapter received and helpers to answer
// frames from a test.
#ifndef PLOVIX_TESTS_OPS_FIXTURE_H
#define PLOVIX_TESTS_OPS_FIXTURE_H

#include <gtest/gtest.h>
#include <quarnel.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim_fixture.h"
#include "test_bytes.h"

namespace ops {

using plovixsim::Bytes;
using plovixsim::FaultKind;
using plovixsim::FrameKind;
using plovixsim::HookResult;

inline constexpr const char* kSerial = "AD00000001";

class OpsFixture : public SimFixture {
 protected:
  void SetUp() override { OpenAdapter(false); }

  void TearDown() override {
    if (index != NO_DEVICE) TAQIO_CloseDevice(index);
    SimFixture::TearDown();
  }

  // Plugs the adapter and opens it once the library has recorded it.
  void OpenAdapter(bool upgrade) {
    firmware = &sim.Plug(kSerial, upgrade);
    ASSERT_TRUE(WaitUntil([this] {
      index = TAQIO_OpenDevice();
      return index != NO_DEVICE;
    })) << "the library never opened the plugged adapter";
    sim.ClearFrames(kSerial);
  }

  std::vector<plovixsim::FrameRecord> Frames() const { return sim.Frames(kSerial); }

  std::vector<Bytes> FramesOf(FrameKind kind) const {
    std::vector<Bytes> frames;
    for (const auto& record : sim.Frames(kSerial)) {
      if (record.kind == kind) frames.push_back(record.bytes);
    }
    return frames;
  }

  // The only frame the adapter received since the last ClearFrames.
  Bytes OnlyFrame(FrameKind kind) const {
    const auto all = Frames();
    EXPECT_EQ(all.size(), 1u);
    if (all.empty()) return {};
    EXPECT_EQ(all.front().kind, kind);
    return all.front().bytes;
  }

  // Every frame of `kind` is answered with `answer` instead of the firmware.
  void Answer(FrameKind kind, Bytes answer) {
    sim.SetHook(kSerial, [kind, answer](FrameKind frameKind, const Bytes&) {
      HookResult result;
      if (frameKind == kind) {
        result.action = HookResult::Action::kReplace;
        result.answer = answer;
      }
      return result;
    });
  }

  void Fault(std::uint8_t module, FaultKind kind, std::uint32_t delayMs = 0) {
    sim.InjectFault(kSerial, module, kind, 1, delayMs);
  }

  // Waits until every answer that a fault or hook still holds back has
  // reached the host, so none is left over for the next exchange or for the
  // simulator's shutdown.
  void LetLateAnswerArrive() {
    ASSERT_TRUE(WaitUntil([this] { return sim.HeldAnswers(kSerial) == 0; }));
  }

  // Plugs a second adapter and waits until the library has recorded it in
  // slot `slot`, without opening it.
  void PlugSecondAdapter(const char* serial, std::uint8_t slot) {
    sim.Plug(serial);
    ASSERT_TRUE(WaitUntil([slot] {
      char text[SERIAL_NO_LEN + 1];
      return TAQIO_GetSerialNo(slot, text) == DEV_EXIST_UNOPENED;
    }));
  }

  plovixsim::AdapterFirmware* firmware = nullptr;
  std::uint8_t index = NO_DEVICE;
};

// Outputs an export under test may write; all start as 0xA5 bytes, so a
// call that must leave them alone shows when it did not.
struct Outputs {
  std::uint8_t bytes[64];
  std::uint16_t words[8];
  std::uint32_t dword;
  char text[VERSION_TEXT_SIZE];

  Outputs() { std::memset(this, 0xA5, sizeof *this); }
  bool Untouched() const {
    Outputs fresh;
    return std::memcmp(this, &fresh, sizeof *this) == 0;
  }
};

}  // namespace ops

#endif  // PLOVIX_TESTS_OPS_FIXTURE_H
