// SPI exports against the simulated adapter: frames as the adapter received
// them, the self-check transfer, and an SPI flash programmed, read and
// erased through the library. The reply check is in the fault matrix.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ops_fixture.h"

namespace ops {
namespace {

// SPI read, write and self-check frames have no slave byte: 0x82, the operation, the command
// length, the data length with its high byte first, then the command and any data.
class SpiOps : public OpsFixture {};

TEST_F(SpiOps, ReadWithoutCommand) {
  Answer(FrameKind::kBulk, {0x82, 0x0A, 0x0B, 0x0C, 0x7E});
  std::uint8_t buffer[3] = {};
  ASSERT_TRUE(TAQIO_SPIRead(index, nullptr, 0, buffer, 3));
  EXPECT_EQ(OnlyFrame(FrameKind::kBulk), (Bytes{0x82, 0x10, 0x00, 0x00, 0x03}));
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x0A, 0x0B, 0x0C}));
}

TEST_F(SpiOps, WriteWithCommandOnlyIsEightBytesAndReadsNoAnswer) {
  const std::uint8_t cmd[] = {0xC0, 0xC1, 0xC2};
  ASSERT_TRUE(TAQIO_SPIWrite(index, cmd, 3, nullptr, 0));
  EXPECT_EQ(OnlyFrame(FrameKind::kBulk), (Bytes{0x82, 0x11, 0x03, 0x00, 0x00, 0xC0, 0xC1, 0xC2}));
}

TEST_F(SpiOps, LargestWriteGoesInOneFrame) {
  const Bytes cmd = TestBytes(255, 1, 7);
  const Bytes data = TestBytes(65535, 2, 7);
  ASSERT_TRUE(TAQIO_SPIWrite(index, cmd.data(), 255, data.data(), 65535));
  const Bytes frame = OnlyFrame(FrameKind::kBulk);
  // Both length fields are at their maximum here, 255 and 65535; with the 5 header bytes the frame
  // is 65795 bytes long, and the data starts at 5 + 255 = 260.
  ASSERT_EQ(frame.size(), 5u + 255u + 65535u);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 5), (Bytes{0x82, 0x11, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(frame.begin() + 5, frame.begin() + 260), cmd);
  EXPECT_EQ(Bytes(frame.begin() + 260, frame.end()), data);
}

TEST_F(SpiOps, SelfCheckOfFourBytesOnTheLoopback) {
  const std::uint8_t tx[4] = {0x01, 0x80, 0x7F, 0xFE};
  std::uint8_t rx[4] = {};
  ASSERT_TRUE(TAQIO_SPITest(index, tx, rx, 4));
  // The self-check length appears twice, once as the command length and once as the data length.
  EXPECT_EQ(OnlyFrame(FrameKind::kBulk),
            (Bytes{0x82, 0x17, 0x04, 0x00, 0x04, 0x01, 0x80, 0x7F, 0xFE}));
  EXPECT_EQ(Bytes(rx, rx + 4), Bytes(tx, tx + 4));
}

TEST_F(SpiOps, SelfCheckOfNoByteExpectsTheTwoByteAnswer) {
  std::uint8_t rx[1] = {0x33};
  // With a length of zero a null transmit pointer is accepted and the receive buffer stays as it
  // was.
  ASSERT_TRUE(TAQIO_SPITest(index, nullptr, rx, 0));
  EXPECT_EQ(OnlyFrame(FrameKind::kBulk), (Bytes{0x82, 0x17, 0x00, 0x00, 0x00}));
  EXPECT_EQ(rx[0], 0x33);
}

TEST_F(SpiOps, SlaveConfigurationByteAndTimeouts) {
  // 3 << 4 is 0x30 and 8 fills the low bits, giving 0x38; SPI_SLAVE adds bit 7, hence 0xB8 in the
  // frame.
  const std::uint8_t config = SPI_SLAVE | (3 << 4) | 8;
  ASSERT_TRUE(TAQIO_SPISetConfig(index, config, (1000u << 16) | 700u));
  EXPECT_EQ(OnlyFrame(FrameKind::kControl), (Bytes{0x82, 0x12, 0xB8}));
  std::uint8_t back = 0;
  std::uint32_t timeouts = 0;
  ASSERT_TRUE(TAQIO_SPIGetConfig(index, &back, &timeouts));
  EXPECT_EQ(back, 0xB8);
  EXPECT_EQ(timeouts, (1000u << 16) | 700u);
}

TEST_F(SpiOps, TimeoutsAreKeptWhenTheSendFails) {
  const std::uint8_t second = static_cast<std::uint8_t>(index + 1);
  PlugSecondAdapter("AD00000002", second);
  EXPECT_FALSE(TAQIO_SPISetConfig(second, 0x01, (50u << 16) | 60u));
  ASSERT_EQ(TAQIO_OpenDevice(), second);
  // Starts as 0x99 so that the 0x00 expected below must come from the call.
  std::uint8_t config = 0x99;
  std::uint32_t timeouts = 0;
  EXPECT_TRUE(TAQIO_SPIGetConfig(second, &config, &timeouts));
  EXPECT_EQ(timeouts, (50u << 16) | 60u);
  EXPECT_EQ(config, 0x00);  // the adapter never got the failed setting
  TAQIO_CloseDevice(second);
}

// A unit of 0 waits not at all; the hook keeps the adapter from completing
// a write at once.
TEST_F(SpiOps, StoredUnitOfZeroFailsTheWrite) {
  // Sleeping inside the hook holds up the frame itself. Control frames pass without delay, so the
  // configuration call still succeeds.
  sim.SetHook(kSerial, [](FrameKind kind, const Bytes&) {
    if (kind == FrameKind::kBulk) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return HookResult{};
  });
  const std::uint8_t cmd[] = {0x06};
  ASSERT_TRUE(TAQIO_SPISetConfig(index, 0, 0));
  EXPECT_FALSE(TAQIO_SPIWrite(index, cmd, 1, nullptr, 0));
}

// The flash programmer's sequence: write enable, page program, status poll,
// read back; then a sector erase.
class SpiFlashOps : public OpsFixture {
 protected:
  void SetUp() override {
    // Has to come first, since it sets the `firmware` pointer used below.
    OpsFixture::SetUp();
    ASSERT_TRUE(firmware->AttachSpiFlash("W25Q16", false));
    ASSERT_TRUE(firmware->SetSpiFlashBusyTime(std::chrono::milliseconds(5)));
  }

  // Reads the flash's status register with command 0x05. The check is an EXPECT because an ASSERT
  // cannot be used in a function that returns a value.
  std::uint8_t Status() {
    const std::uint8_t cmd[] = {0x05};
    std::uint8_t status = 0xEE;
    EXPECT_TRUE(TAQIO_SPIRead(index, cmd, 1, &status, 1));
    return status;
  }

  void WaitReady() {
    // Bit 0 of the status is set while a program or erase is still running.
    ASSERT_TRUE(WaitUntil([this] { return (Status() & 0x01) == 0; }));
  }

  // The casts below would cut longer input, so cmd is limited to 255 bytes and data to 65535.
  // Without data only the command is sent.
  void Command(std::initializer_list<std::uint8_t> cmd, const Bytes& data = {}) {
    const Bytes bytes(cmd);
    ASSERT_TRUE(TAQIO_SPIWrite(index, bytes.data(), static_cast<std::uint8_t>(bytes.size()),
                               data.data(), static_cast<std::uint16_t>(data.size())));
  }

  Bytes Read(std::uint32_t address, std::uint16_t length) {
    // Command 0x03 takes a 24-bit address, high byte first: 0x1000 goes out as 00 10 00.
    const std::uint8_t cmd[] = {0x03, static_cast<std::uint8_t>(address >> 16),
                                static_cast<std::uint8_t>(address >> 8),
                                static_cast<std::uint8_t>(address)};
    Bytes data(length, 0);
    EXPECT_TRUE(TAQIO_SPIRead(index, cmd, 4, data.data(), length));
    return data;
  }
};

TEST_F(SpiFlashOps, ProgramReadAndErase) {
  const std::uint8_t jedec[] = {0x9F};
  std::uint8_t id[3] = {};
  ASSERT_TRUE(TAQIO_SPIRead(index, jedec, 1, id, 3));
  EXPECT_EQ(Bytes(id, id + 3), (Bytes{0xEF, 0x40, 0x15}));

  const Bytes page0 = TestBytes(256, 0x11, 7);
  const Bytes page1 = TestBytes(256, 0x99, 7);
  // The flash drops its write enable after each program or erase, so 0x06 is sent again ahead of
  // every one.
  Command({0x06});
  Command({0x02, 0x00, 0x10, 0x00}, page0);
  // A busy flash ignores new program commands, so the second page must wait for the first.
  WaitReady();
  Command({0x06});
  // A page program wraps within its 256 bytes, so the 512 bytes need two programs, at 0x1000 and
  // 0x1100. The read below may run across both pages in one go.
  Command({0x02, 0x00, 0x11, 0x00}, page1);
  WaitReady();
  Bytes both = page0;
  both.insert(both.end(), page1.begin(), page1.end());
  EXPECT_EQ(Read(0x1000, 512), both);
  const auto contents = firmware->FlashContents();
  ASSERT_TRUE(contents);
  EXPECT_EQ(Bytes(contents->begin() + 0x1000, contents->begin() + 0x1200), both);

  Command({0x06});
  // Erases the 4096-byte sector from 0x1000 to 0x1FFF, which holds both pages, so the whole range
  // must read 0xFF afterwards.
  Command({0x20, 0x00, 0x10, 0x00});
  WaitReady();
  EXPECT_EQ(Read(0x1000, 4096), Bytes(4096, 0xFF));
}

}  // namespace
}  // namespace ops
