// A device held open by another process: this process's operation exports
// never use that process's handle, and TAQIO_SetTrigNotify leaves its
// callback and trigger thread alone. The library is attached by hand so the
// test can look into the shared table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "device_table.h"
#include "ops_fixture.h"
#include "platform/platform.h"
#include "process.h"

namespace ops {
namespace {

namespace platform = quarnel::platform;

bool NeverCalled(std::uint8_t, TrigEvent) { return true; }

class ForeignDevice : public SimFixture {
 protected:
  void SetUp() override {
    platform::LibraryEntry(platform::kProcessAttach);
    sim.Plug(kSerial);
    const char* peerPath = std::getenv("PLOVIX_PEER");
    ASSERT_NE(peerPath, nullptr);
    peer = ChildProcess::Start({peerPath});
    ASSERT_TRUE(peer);
    ASSERT_TRUE(WaitUntil([this] {
      peer->WriteLine("open");
      const auto line = peer->ReadLine(std::chrono::seconds(5));
      if (line && *line != "255") slot = static_cast<std::uint8_t>(std::stoi(*line));
      return slot != NO_DEVICE;
    }));
    sim.ClearFrames(kSerial);
  }

  void TearDown() override {
    if (peer) {
      peer->WriteLine("exit");
      peer->Wait(std::chrono::seconds(10));
    }
    SimFixture::TearDown();
  }

  std::unique_ptr<ChildProcess> peer;
  std::uint8_t slot = NO_DEVICE;
};

TEST_F(ForeignDevice, SetTrigNotifyChangesNothingAndOperationsSendNothing) {
  quarnel::DeviceEntry& entry = quarnel::Table().entries[slot];
  ASSERT_NE(quarnel::LoadField(entry.hDevice), platform::kInvalidHandle);
  ASSERT_NE(quarnel::LoadField(entry.ownerProcess), quarnel::ThisProcess());

  EXPECT_TRUE(TAQIO_SetTrigNotify(slot, NeverCalled));
  EXPECT_EQ(quarnel::LoadField(entry.trigNotify), 0u);
  EXPECT_EQ(quarnel::LoadField(entry.hTrigThread), platform::kInvalidThread);

  std::uint8_t value = 0x5A;
  EXPECT_FALSE(TAQIO_GPIORead(slot, &value));
  EXPECT_FALSE(TAQIO_WaitForTrig(slot));
  std::uint8_t buffer[4] = {};
  EXPECT_FALSE(TAQIO_SPIRead(slot, nullptr, 0, buffer, 4));
  EXPECT_EQ(value, 0x5A);
  EXPECT_TRUE(sim.Frames(kSerial).empty());

  // The peer still holds its device and works with it.
  peer->WriteLine("workmode " + std::to_string(slot));
  const auto line = peer->ReadLine(std::chrono::seconds(10));
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "1 2");
}

}  // namespace
}  // namespace ops
