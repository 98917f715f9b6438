// The firmware's SPI module: master transfers on the attached part, the
// self-check, and slave mode with its events.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "firmware_test_frames.h"
#include "plovixsim/adapter_firmware.h"

namespace plovixsim {
namespace {

using namespace test;

// The sink is installed before each test body, so every event from the first frame on lands in
// `events`. Both the sink and the reader take the mutex, which keeps the vector consistent
// whichever thread reports the event.
class FirmwareSpi : public ::testing::Test {
 protected:
  void SetUp() override {
    firmware.SetEventSink([this](std::uint32_t event) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(event);
    });
  }
  // Returns a copy made under the lock, so that a test can compare it while further events may
  // still arrive.
  std::vector<std::uint32_t> Events() {
    std::lock_guard<std::mutex> lock(mutex);
    return events;
  }

  AdapterFirmware firmware{2};
  std::mutex mutex;
  std::vector<std::uint32_t> events;
};

TEST_F(FirmwareSpi, ConfigurationSetGetAndReset) {
  EXPECT_EQ(firmware.Control({0x82, 0x13}), Checked(0x82, {0x00}));
  EXPECT_EQ(firmware.Control({0x82, 0x12, 0x38}), std::nullopt);
  EXPECT_EQ(firmware.Control({0x82, 0x13}), Checked(0x82, {0x38}));
  firmware.Control({0x82, 0x14});
  EXPECT_EQ(firmware.Control({0x82, 0x13}), Checked(0x82, {0x00}));
}

// No part is attached, so the firmware is on its loopback, which returns each byte sent. The
// self-check sends its test bytes in the command field and needs the length field to equal their
// number. A length of 3 for four bytes is refused, while zero for none is valid.
TEST_F(FirmwareSpi, SelfCheckOnTheLoopbackEchoesTheTestBytes) {
  const Bytes test = {0x55, 0xAA, 0x01, 0xFE};
  EXPECT_EQ(firmware.Bulk(SpiFrame(0x17, test, 4)), Checked(0x82, test));
  EXPECT_EQ(firmware.Bulk(SpiFrame(0x17, {}, 0)), Checked(0x82, {}));
  EXPECT_EQ(firmware.Bulk(SpiFrame(0x17, test, 3)), std::nullopt) << "length must equal n";
}

TEST_F(FirmwareSpi, FlashThroughWriteAndReadFrames) {
  ASSERT_TRUE(firmware.AttachSpiFlash("W25Q16", false));
  // 0x9F is the JEDEC ID command, and the three bytes identify a Winbond 16 Mbit flash.
  EXPECT_EQ(firmware.Bulk(SpiRead({0x9F}, 3)), Checked(0x82, {0xEF, 0x40, 0x15}));
  EXPECT_EQ(firmware.Bulk(SpiWrite({0x06})), std::nullopt) << "writes have no answer";
  // Status bit 1 is the write enable latch. It has to be set by 0x06 before the page program 0x02
  // below can take effect.
  EXPECT_EQ(firmware.Bulk(SpiRead({0x05}, 1)), Checked(0x82, {0x02}));
  EXPECT_EQ(firmware.Bulk(SpiWrite({0x02, 0x00, 0x01, 0x00}, {0x12, 0x34})), std::nullopt);
  // The third byte lies just behind the two programmed ones and is still erased.
  EXPECT_EQ(firmware.Bulk(SpiRead({0x03, 0x00, 0x01, 0x00}, 3)), Checked(0x82, {0x12, 0x34, 0xFF}));
  EXPECT_EQ(firmware.FlashContents().value()[0x100], 0x12);
  // Each frame is one chip-select cycle: an erase split over two frames
  // is two incomplete commands.
  firmware.Bulk(SpiWrite({0x06}));
  firmware.Bulk(SpiWrite({0x20, 0x00}));
  firmware.Bulk(SpiWrite({0x01, 0x00}));
  EXPECT_EQ(firmware.FlashContents().value()[0x100], 0x12);
}

TEST_F(FirmwareSpi, BusyFlashReportsWipThroughStatusReads) {
  ASSERT_TRUE(firmware.AttachSpiFlash("2M", false));
  // An hour is far longer than the test runs, so the chip erase started by 0xC7 is certain to be
  // in progress when the status is read. Bit 0, write in progress, is then set.
  ASSERT_TRUE(firmware.SetSpiFlashBusyTime(std::chrono::hours(1)));
  firmware.Bulk(SpiWrite({0x06}));
  firmware.Bulk(SpiWrite({0xC7}));
  EXPECT_EQ(firmware.Bulk(SpiRead({0x05}, 1)), Checked(0x82, {0x01}));
  ASSERT_TRUE(firmware.SetSpiFlashBusyTime(std::chrono::microseconds(0)));
  firmware.AttachSpiLoopback();
  // The loopback has taken the flash's place, so there is no busy time left to set.
  EXPECT_FALSE(firmware.SetSpiFlashBusyTime(std::chrono::microseconds(0)));
}

TEST_F(FirmwareSpi, ReadClocksOutFFAfterTheCommand) {
  // On the loopback the bytes clocked in during a read are the MOSI filler.
  EXPECT_EQ(firmware.Bulk(SpiRead({0x03, 0x00}, 2)), Checked(0x82, {0xFF, 0xFF}));
}

// Bit 7 of the configuration byte selects slave mode, and pushes are refused without it. An event
// holds 0xB1 in its low byte and the number of bytes above it, so three bytes give 0x3B1. Reads
// then take bytes from the front, in order, until none are pending.
TEST_F(FirmwareSpi, SlaveBytesAreAnnouncedAndHandedOut) {
  EXPECT_FALSE(firmware.PushSpiSlaveBytes({1, 2, 3})) << "not in slave mode";
  firmware.Control({0x82, 0x12, 0x80});
  ASSERT_TRUE(firmware.PushSpiSlaveBytes({1, 2, 3}));
  EXPECT_EQ(Events(), std::vector<std::uint32_t>{0xB1 | (3u << 8)});
  EXPECT_EQ(firmware.Bulk(SpiRead({}, 2)), Checked(0x82, {1, 2}));
  EXPECT_EQ(firmware.Bulk(SpiRead({}, 1)), Checked(0x82, {3}));
  EXPECT_EQ(firmware.Snapshot().spiSlavePending, 0u);
}

// One event announces at most 255 bytes, so 600 are split into 255, 255 and 90.
TEST_F(FirmwareSpi, SlavePushesOfMoreThan255BytesComeInSeveralEvents) {
  firmware.Control({0x82, 0x12, 0x80});
  ASSERT_TRUE(firmware.PushSpiSlaveBytes(Bytes(600, 0x5A)));
  EXPECT_EQ(Events(), (std::vector<std::uint32_t>{0xB1 | (255u << 8), 0xB1 | (255u << 8),
                                                  0xB1 | (90u << 8)}));
  EXPECT_EQ(firmware.Bulk(SpiRead({}, 255)), Checked(0x82, Bytes(255, 0x5A)));
}

TEST_F(FirmwareSpi, SlaveReadOfMoreThanReceivedGivesAShortAnswer) {
  firmware.Control({0x82, 0x12, 0x80});
  ASSERT_TRUE(firmware.PushSpiSlaveBytes({9}));
  // Two bytes asked for, one received: the answer is one byte short, so
  // the host's reply check fails instead of passing a made-up byte.
  EXPECT_EQ(firmware.Bulk(SpiRead({}, 2)), Checked(0x82, {9}));
}

TEST_F(FirmwareSpi, SlaveModeCarriesOutNoMasterTransfer) {
  ASSERT_TRUE(firmware.AttachSpiFlash("W25Q16", false));
  firmware.Control({0x82, 0x12, 0x80});
  EXPECT_EQ(firmware.Bulk(SpiFrame(0x17, {1}, 1)), std::nullopt);
  EXPECT_EQ(firmware.Bulk(SpiRead({0x9F}, 3)), std::nullopt);
  // This write enable is sent while in slave mode. If it reached the flash, the status read after
  // the return to master mode would show 0x02 instead of 0x00.
  firmware.Bulk(SpiWrite({0x06}));
  firmware.Control({0x82, 0x12, 0x00});
  EXPECT_EQ(firmware.Bulk(SpiRead({0x05}, 1)), Checked(0x82, {0x00})) << "write enable not sent";
}

TEST_F(FirmwareSpi, LeavingSlaveModeDropsUnfetchedBytes) {
  firmware.Control({0x82, 0x12, 0x80});
  ASSERT_TRUE(firmware.PushSpiSlaveBytes({1, 2}));
  firmware.Control({0x82, 0x12, 0x00});
  EXPECT_EQ(firmware.Snapshot().spiSlavePending, 0u);
}

TEST_F(FirmwareSpi, MalformedTransfersGetNoAnswer) {
  // In the first frame the header promises one command byte and none follows. In the second it
  // promises two data bytes and brings one. The third ends before the length field is complete.
  const Bytes cases[] = {
      {0x82, 0x10, 0x01, 0x00, 0x01},        // command byte missing
      {0x82, 0x11, 0x00, 0x00, 0x02, 0x01},  // data byte missing
      {0x82, 0x10, 0x00, 0x00},              // header cut short
  };
  for (const Bytes& frame : cases) EXPECT_EQ(firmware.Bulk(frame), std::nullopt);
  EXPECT_EQ(firmware.Control(SpiRead({}, 1)), std::nullopt) << "transfer on the control channel";
}

}  // namespace
}  // namespace plovixsim
