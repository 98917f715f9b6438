// I2C and EEPROM exports against the simulated adapter: the frames as the
// adapter received them, the reply check, page-by-page EEPROM writes and
// round trips through every chip type.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "ops_fixture.h"
#include "plovixsim/eeprom_parts.h"

namespace ops {
namespace {

constexpr std::uint8_t kEeprom = 0xA0;
constexpr std::uint8_t kRegisters = 0x50;

// The frames checked below share one layout for reads and writes: 0x81, the operation, the slave
// byte, the command length in one byte, the data length in two bytes with the high one first, then
// the command and any data. The fixture clears the record after opening, so OnlyFrame sees just
// what the test itself caused.
class I2cOps : public OpsFixture {};

TEST_F(I2cOps, ReadWithoutCommandSendsSixBytesAndCopiesTheData) {
  ASSERT_TRUE(firmware->AttachRegisterSlave(kRegisters));
  ASSERT_TRUE(firmware->SetI2cContents(kRegisters, 0, {0x12, 0x34}));
  std::uint8_t buffer[2] = {};
  ASSERT_TRUE(TAQIO_I2cRead(index, kRegisters, nullptr, 0, buffer, 2));
  EXPECT_EQ(OnlyFrame(FrameKind::kBulk), (Bytes{0x81, 0x10, kRegisters, 0x00, 0x00, 0x02}));
  EXPECT_EQ(buffer[0], 0x12);
  EXPECT_EQ(buffer[1], 0x34);
}

TEST_F(I2cOps, ReadOfLengthZeroExpectsTheTwoByteAnswerAndCopiesNothing) {
  // A read answer is 0x81, the data and one closing byte, so a read of no data still has two bytes
  // to receive.
  Answer(FrameKind::kBulk, {0x81, 0x7F});
  std::uint8_t buffer[1] = {0x5A};
  EXPECT_TRUE(TAQIO_I2cRead(index, kRegisters, nullptr, 0, buffer, 0));
  EXPECT_EQ(OnlyFrame(FrameKind::kBulk), (Bytes{0x81, 0x10, kRegisters, 0x00, 0x00, 0x00}));
  EXPECT_EQ(buffer[0], 0x5A);
}

TEST_F(I2cOps, ReadWith255CommandBytes) {
  const Bytes cmd = TestBytes(255, 3, 7);
  Answer(FrameKind::kBulk, {0x81, 0xC3, 0x7F});
  std::uint8_t buffer[1] = {};
  ASSERT_TRUE(TAQIO_I2cRead(index, kRegisters, cmd.data(), 255, buffer, 1));
  const Bytes frame = OnlyFrame(FrameKind::kBulk);
  // Six header bytes plus 255 command bytes, the most that the one-byte command length can
  // express.
  ASSERT_EQ(frame.size(), 261u);
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), (Bytes{0x81, 0x10, kRegisters, 0xFF, 0, 1}));
  EXPECT_EQ(Bytes(frame.begin() + 6, frame.end()), cmd);
  EXPECT_EQ(buffer[0], 0xC3);
}

TEST_F(I2cOps, WriteCarriesCommandAndDataAndNeedsTheConfirmation) {
  ASSERT_TRUE(firmware->AttachRegisterSlave(kRegisters));
  const std::uint8_t cmd[] = {0x10};
  const std::uint8_t data[] = {0xDE, 0xAD, 0xBE};
  ASSERT_TRUE(TAQIO_I2cWrite(index, kRegisters, cmd, 1, data, 3));
  // Checked before the second write, because OnlyFrame expects a single frame on record.
  EXPECT_EQ(OnlyFrame(FrameKind::kBulk),
            (Bytes{0x81, 0x11, kRegisters, 0x01, 0x00, 0x03, 0x10, 0xDE, 0xAD, 0xBE}));
  const auto contents = firmware->I2cContents(kRegisters);
  ASSERT_TRUE(contents);
  // The slave takes the command byte 0x10 as the register to start at, so the three data bytes
  // land in 0x10 to 0x12.
  EXPECT_EQ(Bytes(contents->begin() + 0x10, contents->begin() + 0x13), (Bytes{0xDE, 0xAD, 0xBE}));

  // Nobody acknowledges 0x60: the adapter confirms with 00.
  EXPECT_FALSE(TAQIO_I2cWrite(index, 0x60, cmd, 1, data, 3));
}

TEST_F(I2cOps, WriteWithCommandOnlySendsDataLengthZero) {
  const std::uint8_t cmd[] = {0x01, 0x02};
  // No slave is attached in this test, so the confirmation has to come from the hook.
  Answer(FrameKind::kBulk, {0x81});
  EXPECT_TRUE(TAQIO_I2cWrite(index, kRegisters, cmd, 2, nullptr, 0));
  EXPECT_EQ(OnlyFrame(FrameKind::kBulk), (Bytes{0x81, 0x11, kRegisters, 0x02, 0, 0, 0x01, 0x02}));
}

TEST_F(I2cOps, AutoGetAddressReportsTheFirstSlaveOrZero) {
  // Starts nonzero, so the 0x00 expected below must have been written by the call.
  std::uint8_t address = 0x11;
  ASSERT_TRUE(TAQIO_I2cAutoGetAddress(index, &address));
  EXPECT_EQ(address, 0x00);
  EXPECT_EQ(OnlyFrame(FrameKind::kControl), (Bytes{0x81, 0x16}));
  ASSERT_TRUE(firmware->AttachRegisterSlave(kRegisters));
  ASSERT_TRUE(TAQIO_I2cAutoGetAddress(index, &address));
  EXPECT_EQ(address, kRegisters);
}

TEST_F(I2cOps, ConfigurationTravelsAndTimeoutsStayInTheLibrary) {
  // The write unit sits in the high 16 bits and the read unit in the low ones: 300 and 150 pack to
  // 0x012C0096. The frame holds neither, and it carries the rate ahead of the slave byte, the
  // reverse of the argument order.
  ASSERT_TRUE(TAQIO_I2cSetConfig(index, 0xA4, 3, (300u << 16) | 150u));
  EXPECT_EQ(OnlyFrame(FrameKind::kControl), (Bytes{0x81, 0x12, 0x03, 0xA4}));
  std::uint8_t slave = 0, rate = 0;
  std::uint32_t timeouts = 0;
  ASSERT_TRUE(TAQIO_I2cGetConfig(index, &slave, &rate, &timeouts));
  EXPECT_EQ(slave, 0xA4);
  EXPECT_EQ(rate, 3);
  EXPECT_EQ(timeouts, (300u << 16) | 150u);
}

// A second adapter, recorded but not yet open: its configuration send fails
// and its units are kept for when it is opened.
TEST_F(I2cOps, TimeoutsAreStoredBeforeSendingAndKeptWhenTheSendFails) {
  const std::uint8_t second = static_cast<std::uint8_t>(index + 1);
  PlugSecondAdapter("AD00000002", second);
  EXPECT_FALSE(TAQIO_I2cSetConfig(second, 0xA0, 1, (200u << 16) | 100u));
  // The open must pick the recorded slot and must not reset the units stored there by the failed
  // call.
  ASSERT_EQ(TAQIO_OpenDevice(), second);
  std::uint8_t slave = 0, rate = 0;
  std::uint32_t timeouts = 0;
  EXPECT_TRUE(TAQIO_I2cGetConfig(second, &slave, &rate, &timeouts));
  EXPECT_EQ(timeouts, (200u << 16) | 100u);
  // TearDown closes only `index`, so the second adapter is closed here.
  TAQIO_CloseDevice(second);
}

TEST_F(I2cOps, ReceiveWaitsWithTheStoredReadUnit) {
  ASSERT_TRUE(firmware->AttachRegisterSlave(kRegisters));
  std::uint8_t buffer[1] = {0x11};
  // Read unit 20 ms: an answer 600 ms late is missed.
  ASSERT_TRUE(TAQIO_I2cSetConfig(index, kRegisters, 0, (200u << 16) | 20u));
  Fault(MOD_I2C, FaultKind::kLate, 600);
  EXPECT_FALSE(TAQIO_I2cRead(index, kRegisters, nullptr, 0, buffer, 1));
  EXPECT_EQ(buffer[0], 0x11);
  LetLateAnswerArrive();
}

// The answer to a read that gave up waiting arrives while nothing reads; the
// next read drops it before it sends, and takes its own register's bytes.
TEST_F(I2cOps, AnAnswerThatCameTooLateIsNeverTakenForTheNextRead) {
  ASSERT_TRUE(firmware->AttachRegisterSlave(kRegisters));
  ASSERT_TRUE(firmware->SetI2cContents(kRegisters, 0x00, {0x11, 0x22}));
  // The two registers hold different bytes, so a stale answer would show up as 11 22 where 33 44
  // is expected.
  ASSERT_TRUE(firmware->SetI2cContents(kRegisters, 0x40, {0x33, 0x44}));
  ASSERT_TRUE(TAQIO_I2cSetConfig(index, kRegisters, 0, (200u << 16) | 20u));
  Fault(MOD_I2C, FaultKind::kLate, 300);
  const std::uint8_t first[] = {0x00};
  std::uint8_t buffer[2] = {0xEE, 0xEE};
  EXPECT_FALSE(TAQIO_I2cRead(index, kRegisters, first, 1, buffer, 2));
  // The late answer has to be in the pipe before the next read starts; otherwise there would be
  // nothing to drop and the test would prove nothing.
  LetLateAnswerArrive();

  // The longer read unit rules out a second timeout, leaving the stale answer as the thing under
  // test.
  ASSERT_TRUE(TAQIO_I2cSetConfig(index, kRegisters, 0, (200u << 16) | 5000u));
  const std::uint8_t second[] = {0x40};
  ASSERT_TRUE(TAQIO_I2cRead(index, kRegisters, second, 1, buffer, 2));
  EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0x33, 0x44}));
}

TEST_F(I2cOps, LateAnswerWithinTheReadUnitIsTaken) {
  ASSERT_TRUE(firmware->AttachRegisterSlave(kRegisters));
  ASSERT_TRUE(firmware->SetI2cContents(kRegisters, 0, {0x77}));
  std::uint8_t buffer[1] = {0x11};
  ASSERT_TRUE(TAQIO_I2cSetConfig(index, kRegisters, 0, (200u << 16) | 5000u));
  Fault(MOD_I2C, FaultKind::kLate, 100);
  EXPECT_TRUE(TAQIO_I2cRead(index, kRegisters, nullptr, 0, buffer, 1));
  EXPECT_EQ(buffer[0], 0x77);
}

// A unit of 0 waits not at all, so a transfer that does not complete at once
// fails. The hook keeps the adapter from completing at once.
TEST_F(I2cOps, StoredUnitOfZeroFailsEveryBulkTransfer) {
  ASSERT_TRUE(firmware->AttachRegisterSlave(kRegisters));
  // Atomic because the test changes it while the hook may run on another thread.
  std::atomic<bool> slowWrites{true};
  sim.SetHook(kSerial, [&slowWrites](FrameKind kind, const Bytes&) {
    HookResult result;
    // The configuration calls below travel as control frames and must succeed, so only bulk frames
    // are slowed.
    if (kind != FrameKind::kBulk) return result;
    if (slowWrites) {
      // No answer either, so none is left in the pipe for the next exchange.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      result.action = HookResult::Action::kSilence;
    } else {
      // Here the hook returns at once, so the frame is accepted without delay and only its answer
      // comes late.
      result.delayMs = 300;
    }
    return result;
  });
  std::uint8_t buffer[1] = {};
  const std::uint8_t data[1] = {0};
  ASSERT_TRUE(TAQIO_I2cSetConfig(index, kRegisters, 0, 0));
  EXPECT_FALSE(TAQIO_I2cRead(index, kRegisters, nullptr, 0, buffer, 1));
  EXPECT_FALSE(TAQIO_I2cWrite(index, kRegisters, data, 1, nullptr, 0));
  EXPECT_FALSE(TAQIO_I2cReadEEProm(index, kEeprom, 0, 0, buffer, 1));

  // Only the read unit at 0: the frame goes out, its answer is not waited for.
  slowWrites = false;
  ASSERT_TRUE(TAQIO_I2cSetConfig(index, kRegisters, 0, 5000u << 16));
  // Drops the frames of the failed transfers above, so the count of 1 below belongs to the next
  // read alone.
  sim.ClearFrames(kSerial);
  EXPECT_FALSE(TAQIO_I2cRead(index, kRegisters, nullptr, 0, buffer, 1));
  EXPECT_EQ(FramesOf(FrameKind::kBulk).size(), 1u);
  LetLateAnswerArrive();
}

struct EepromFrameCase {
  std::uint8_t chipType;
  std::uint32_t memAddress;
  Bytes header;  // slave byte, address count, length, address bytes
};

TEST_F(I2cOps, EepromReadCarriesBlockBitsAndAddressBytes) {
  // Address bits that do not fit the address bytes move into the slave byte, starting at bit 1.
  // For 0x3F0 with one address byte, the upper part 3 becomes 0x06 and gives 0xA6, with 0xF0 as
  // the address. For 0x1FF00 with two address bytes, the upper part 1 gives 0xA2, followed by
  // 0xFF, 0x00. 0x0ABC fits in two bytes and leaves 0xA0 as it is.
  const EepromFrameCase cases[] = {
      {4, 0x3F0, {0xA6, 0x01, 0x00, 0x04, 0xF0}},           // 24C16
      {10, 0x1FF00, {0xA2, 0x02, 0x00, 0x04, 0xFF, 0x00}},  // 24C1024
      {5, 0x0ABC, {0xA0, 0x02, 0x00, 0x04, 0x0A, 0xBC}},    // 24C32
  };
  for (const EepromFrameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "chip type " << int(c.chipType));
    sim.ClearFrames(kSerial);
    Answer(FrameKind::kBulk, {0x81, 1, 2, 3, 4, 0x7F});
    std::uint8_t buffer[4] = {};
    ASSERT_TRUE(TAQIO_I2cReadEEProm(index, kEeprom, c.chipType, c.memAddress, buffer, 4));
    Bytes expected{0x81, 0x10};
    expected.insert(expected.end(), c.header.begin(), c.header.end());
    EXPECT_EQ(OnlyFrame(FrameKind::kBulk), expected);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{1, 2, 3, 4}));
  }
}

// One expected write frame; the memory address takes the place that the command has in a plain I2C
// write.
struct Chunk {
  std::uint8_t slaveByte;
  Bytes address;
  std::uint16_t length;
};

// The chunks stand in sending order and their lengths must add up to dataLen, because the test
// walks through the data by them.
struct ChunkCase {
  const char* name;
  std::uint8_t chipType;
  std::uint32_t memAddress;
  std::uint16_t dataLen;
  std::vector<Chunk> chunks;
};

TEST_F(I2cOps, EepromWriteGoesPageByPage) {
  // Each chunk ends at a page boundary or at the end of the data. With 8-byte pages, 10 bytes from
  // address 5 split into 3 (5 to 7) and 7 (from 8). With 16-byte pages, 16 bytes from 0xF8 split
  // into 8 and 8, and the second chunk starts at 0x100, hence slave byte 0xA2 and address 0x00. A
  // length of zero sends nothing at a page boundary but one frame without data inside a page.
  const ChunkCase cases[] = {
      {"24C02 from 5", 1, 5, 10, {{0xA0, {0x05}, 3}, {0xA0, {0x08}, 7}}},
      {"page 16 from 0x20", 2, 0x20, 20, {{0xA0, {0x20}, 16}, {0xA0, {0x30}, 4}}},
      {"24C16 across a block", 4, 0xF8, 16, {{0xA0, {0xF8}, 8}, {0xA2, {0x00}, 8}}},
      {"24C256 aligned",
       8,
       0x100,
       130,
       {{0xA0, {0x01, 0x00}, 64}, {0xA0, {0x01, 0x40}, 64}, {0xA0, {0x01, 0x80}, 2}}},
      {"24C1024 across a block", 10, 0xFFF0, 32, {{0xA0, {0xFF, 0xF0}, 16}, {0xA2, {0, 0}, 16}}},
      {"nothing at a page boundary", 1, 8, 0, {}},
      {"nothing inside a page", 1, 9, 0, {{0xA0, {0x09}, 0}}},
      {"short inside a page", 0, 1, 2, {{0xA0, {0x01}, 2}}},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.name);
    sim.ClearFrames(kSerial);
    // No EEPROM is attached; the hook confirms each chunk, so the split alone decides the result.
    Answer(FrameKind::kBulk, {0x81});
    const Bytes data = TestBytes(c.dataLen, 0x30, 7);
    ASSERT_TRUE(
        TAQIO_I2cWriteEEProm(index, kEeprom, c.chipType, c.memAddress, data.data(), c.dataLen));
    const auto frames = FramesOf(FrameKind::kBulk);
    // Must stop the test on a mismatch, since the loop uses the frame number as an index into the
    // chunks.
    ASSERT_EQ(frames.size(), c.chunks.size());
    std::size_t done = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const Chunk& chunk = c.chunks[i];
      Bytes expected{0x81,
                     0x11,
                     chunk.slaveByte,
                     static_cast<std::uint8_t>(chunk.address.size()),
                     static_cast<std::uint8_t>(chunk.length >> 8),
                     static_cast<std::uint8_t>(chunk.length)};
      expected.insert(expected.end(), chunk.address.begin(), chunk.address.end());
      expected.insert(expected.end(), data.begin() + done, data.begin() + done + chunk.length);
      EXPECT_EQ(frames[i], expected) << "chunk " << i;
      // Moves on to the data that the next chunk must carry, so a repeated or skipped byte fails
      // the comparison.
      done += chunk.length;
    }
  }
}

TEST_F(I2cOps, FailedConfirmationInTheThirdChunkLeavesTwoChunksWritten) {
  ASSERT_TRUE(firmware->AttachEeprom(1, kEeprom));  // 24C02, 8-byte pages
  std::atomic<int> chunk{0};
  sim.SetHook(kSerial, [&chunk](FrameKind kind, const Bytes& frame) {
    HookResult result;
    // The counter rises only for bulk write frames, because the conditions before it are evaluated
    // first. The replaced answer also keeps the third frame from the firmware, so that chunk is
    // not stored.
    if (kind == FrameKind::kBulk && frame[1] == SUB_WRITE && ++chunk == 3) {
      result.action = HookResult::Action::kReplace;
      result.answer = {0x00};
    }
    return result;
  });
  const Bytes data = TestBytes(32, 0x40, 7);
  EXPECT_FALSE(TAQIO_I2cWriteEEProm(index, kEeprom, 1, 0x10, data.data(), 32));
  // 32 bytes from 0x10 make four chunks of 8; the write stops at the refused third and never sends
  // the fourth.
  EXPECT_EQ(FramesOf(FrameKind::kBulk).size(), 3u);
  const auto contents = firmware->I2cContents(kEeprom);
  ASSERT_TRUE(contents);
  EXPECT_EQ(Bytes(contents->begin() + 0x10, contents->begin() + 0x20),
            Bytes(data.begin(), data.begin() + 16));
  // Chunks one and two fill 0x10 to 0x1F and stay written; from 0x20 on the chip still holds its
  // erased 0xFF.
  EXPECT_EQ(Bytes(contents->begin() + 0x20, contents->begin() + 0x30), Bytes(16, 0xFF));
}

TEST_F(I2cOps, ChipTypeOutOfTheTableIsRefused) {
  std::uint8_t buffer[2] = {0x11, 0x22};
  // EEPROM_CHIP_TYPES itself is the first value past the table. Both calls must refuse before
  // anything is sent.
  EXPECT_FALSE(TAQIO_I2cReadEEProm(index, kEeprom, EEPROM_CHIP_TYPES, 0, buffer, 2));
  EXPECT_FALSE(TAQIO_I2cWriteEEProm(index, kEeprom, 200, 0, buffer, 2));
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(buffer[0], 0x11);
}

// Written data reads back equal across page and block boundaries. The chip
// model wraps a write within its page, so a chunk that crossed a page
// boundary would show as corrupted data.
TEST_F(I2cOps, EepromRoundTripForEveryChipType) {
  for (int type = 0; type < plovixsim::kEepromPartCount; ++type) {
    const plovixsim::EepromPart& part = plovixsim::kEepromParts[type];
    SCOPED_TRACE(part.name);
    ASSERT_TRUE(firmware->AttachEeprom(type, kEeprom));
    // The range that the address bytes alone can reach; beyond it the slave byte has to change.
    const std::uint32_t block = part.addressBytes == 1 ? 0x100 : 0x10000;
    // Parts larger than one block are tested across the block boundary, the others across the page
    // boundary in their middle.
    const std::uint32_t boundary = part.size > block ? block : part.size / 2;
    // Starts 3 bytes ahead of a full page and ends 3 bytes after another one, so partial and whole
    // pages both occur. For a 256-byte part with 8-byte pages the boundary is 128, the start 117
    // and the length 22, which gives chunks of 3, 8, 8 and 3. The subtraction is unsigned, so the
    // boundary must be at least pageSize + 3.
    const std::uint32_t start = boundary - part.pageSize - 3;
    const std::uint16_t length = static_cast<std::uint16_t>(2 * part.pageSize + 6);
    const Bytes data = TestBytes(length, type, 7);
    ASSERT_TRUE(TAQIO_I2cWriteEEProm(index, kEeprom, static_cast<std::uint8_t>(type), start,
                                     data.data(), length));
    Bytes back(length, 0);
    ASSERT_TRUE(TAQIO_I2cReadEEProm(index, kEeprom, static_cast<std::uint8_t>(type), start,
                                    back.data(), length));
    EXPECT_EQ(back, data);
    const auto contents = firmware->I2cContents(kEeprom);
    ASSERT_TRUE(contents);
    // Looks into the chip directly, because a write and a read that shared the same addressing
    // mistake would still agree with each other.
    EXPECT_EQ(Bytes(contents->begin() + start, contents->begin() + start + length), data);
    // Frees the slave address for the part attached in the next pass.
    ASSERT_TRUE(firmware->DetachI2c(kEeprom));
  }
}

}  // namespace
}  // namespace ops
