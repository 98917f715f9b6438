// What a simulator that serves for hours keeps: the adapters unplugged last
// (a test may still look at one it has just removed) and the latest frames
// of each adapter, within a count and a size.
#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver_wire_client.h"
#include "plovix_driver/status.h"
#include "sim_fixture.h"

namespace {

using plovixsim::Bytes;
using plovixsim::FrameKind;
using plovixsim::HookResult;

// Pads the number with zeros to eight digits, so 7 gives BD00000007, ten characters like the other
// serials. The number must not be negative or have more than eight digits.
std::string Serial(int n) {
  std::string digits = std::to_string(n);
  return "BD" + std::string(8 - digits.size(), '0') + digits;
}

using SimulatorBounds = SimFixture;

TEST_F(SimulatorBounds, OnlyTheAdaptersUnpluggedLastAreKept) {
  constexpr int kCycles = 300;
  std::vector<const plovixsim::AdapterFirmware*> plugged;
  for (int n = 0; n < kCycles; ++n) {
    plugged.push_back(&sim.Plug(Serial(n)));
    ASSERT_TRUE(sim.Unplug(Serial(n)));
  }
  // The loop must run more often than the limit, or nothing would be dropped. Were the limit 64,
  // serials 0 to 235 would have to be gone and 236 to 299 still found.
  const int firstKept = kCycles - static_cast<int>(plovixsim::kKeptUnpluggedAdapters);
  for (int n = 0; n < kCycles; ++n) {
    if (n < firstKept) {
      EXPECT_THROW(sim.Firmware(Serial(n)), std::out_of_range) << Serial(n) << " is still kept";
    } else {
      // Comparing addresses shows that the very same object is kept. Pointers to dropped adapters
      // stay in the vector but are not followed.
      EXPECT_EQ(&sim.Firmware(Serial(n)), plugged[n]) << Serial(n);
    }
  }

  // The same serial plugged again and again: its latest firmware is kept.
  const plovixsim::AdapterFirmware* latest = nullptr;
  for (int n = 0; n < kCycles; ++n) {
    latest = &sim.Plug("SAME000000");
    ASSERT_TRUE(sim.Unplug("SAME000000"));
  }
  EXPECT_EQ(&sim.Firmware("SAME000000"), latest);
  // The 300 removals of one serial have pushed out even the last numbered adapter, so repeats use
  // up places too.
  EXPECT_THROW(sim.Firmware(Serial(kCycles - 1)), std::out_of_range);
}

TEST_F(SimulatorBounds, TheFrameRecordKeepsTheLatestFramesWithinItsSize) {
  const std::string serial = "FRAMES0001";
  sim.Plug(serial);
  sim.SetHook(serial, [](FrameKind, const Bytes&) {
    HookResult result;
    result.action = HookResult::Action::kSilence;
    return result;
  });
  WireClient client(DeviceDirectory(), plovixsim::Simulator::NodeName(serial));
  ASSERT_EQ(client.Open(), plovix_driver::kErrorSuccess);

  constexpr std::size_t kFrameSize = 1u << 20;
  // Four frames more than fit, so the oldest have to go.
  const std::size_t frames = plovixsim::kMaxFrameBytes / kFrameSize + 4;
  for (std::size_t n = 0; n < frames; ++n) {
    Bytes frame(kFrameSize, static_cast<std::uint8_t>(n));
    ASSERT_TRUE(
        client.Send(plovix_driver::wire::kWrite, static_cast<std::uint32_t>(n + 1), 0, frame, 0));
    ASSERT_TRUE(client.Next(10000));
  }
  const auto kept = sim.Frames(serial);
  std::size_t bytes = 0;
  for (const auto& record : kept) bytes += record.bytes.size();
  EXPECT_LE(bytes, plovixsim::kMaxFrameBytes);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back().bytes[0], static_cast<std::uint8_t>(frames - 1)) << "the latest is kept";
  // One whole frame below the limit is tolerated. With a limit of 16 MiB, 20 frames are sent, 16
  // fit and at least 15 must be left.
  EXPECT_GE(kept.size(), frames - 5);
}

}  // namespace
