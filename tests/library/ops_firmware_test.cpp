// Versions of the three kinds and firmware sector updates against the
// simulated adapter (its loader for the sector writes).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ops_fixture.h"

namespace ops {
namespace {

// CRC-16/MODBUS, bit at a time, independent of the library's tables.
std::uint16_t ReferenceCrc(const Bytes& data) {
  // Empty input skips the loop and returns this start value unchanged.
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      // The low bit is tested before it is shifted out; a 1 also folds in 0xA001, the bit-reversed
      // polynomial 0x8005. So 0x0001 becomes 0xA001, while 0x0002 just becomes 0x0001.
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

class VersionOps : public OpsFixture {};

TEST_F(VersionOps, LibraryTextForAnyIndex) {
  // NO_DEVICE and 10 are refused for the other kinds further down, so success here shows that the
  // library kind does not depend on the index.
  for (std::uint8_t deviceIndex : {std::uint8_t{NO_DEVICE}, std::uint8_t{0}, std::uint8_t{10}}) {
    char text[VERSION_TEXT_SIZE];
    std::memset(text, 'x', sizeof text);
    ASSERT_TRUE(TAQIO_GetVersion(deviceIndex, VERSION_LIBRARY, text));
    const std::string version(text);
    ASSERT_EQ(version.size(), 38u) << version;
    // The 38 characters are this 18-character prefix plus 20 for date and time, which puts the
    // space at 18 + 11 = 29 and the first colon at 32.
    EXPECT_EQ(version.substr(0, 18), "PLOVIX_DLL_M00.10;");
    EXPECT_EQ(version[29], ' ');  // "Mmm dd yyyy hh:mm:ss"
    EXPECT_EQ(version[32], ':');
  }
  EXPECT_TRUE(Frames().empty());
}

TEST_F(VersionOps, UnknownKindWritesNothing) {
  char text[VERSION_TEXT_SIZE];
  std::memset(text, 'x', sizeof text);
  EXPECT_FALSE(TAQIO_GetVersion(index, 3, text));
  // The length is given explicitly because the untouched buffer holds no terminator.
  EXPECT_EQ(std::string(text, sizeof text), std::string(VERSION_TEXT_SIZE, 'x'));
}

TEST_F(VersionOps, DriverTextIsPassedOn) {
  char text[VERSION_TEXT_SIZE];
  std::memset(text, 'x', sizeof text);
  ASSERT_TRUE(TAQIO_GetVersion(index, VERSION_DRIVER, text));
  // Asserted first, since building a string from an unterminated buffer would read past its end.
  ASSERT_NE(std::memchr(text, '\0', sizeof text), nullptr);
  EXPECT_NE(std::string(text).find(';'), std::string::npos) << text;
  EXPECT_TRUE(Frames().empty());
}

TEST_F(VersionOps, FirmwareTextFillsBytes0To48Only) {
  char text[VERSION_TEXT_SIZE];
  std::memset(text, 'x', sizeof text);
  ASSERT_TRUE(TAQIO_GetVersion(index, VERSION_FIRMWARE, text));
  EXPECT_EQ(OnlyFrame(FrameKind::kControl), (Bytes{0x8F, 0x15}));
  EXPECT_EQ(std::string(text), firmware->VersionText());
  // The string comparison stops at the terminator, so the bytes behind it are checked singly: byte
  // 48 is written, byte 49 keeps its fill.
  EXPECT_EQ(static_cast<std::uint8_t>(text[48]), 0x71);  // the check byte comes along
  EXPECT_EQ(text[49], 'x');
}

TEST_F(VersionOps, DeviceKindsRefuseAnIndexThatNamesNoSlot) {
  char text[VERSION_TEXT_SIZE];
  std::memset(text, 'x', sizeof text);
  EXPECT_FALSE(TAQIO_GetVersion(10, VERSION_DRIVER, text));
  EXPECT_FALSE(TAQIO_GetVersion(NO_DEVICE, VERSION_FIRMWARE, text));
  EXPECT_EQ(text[0], 'x');
  EXPECT_TRUE(Frames().empty());
}

class SectorOps : public OpsFixture {
 protected:
  // Replaces the base SetUp instead of extending it, because that one already plugs and opens an
  // adapter with upgrade false. The inherited TearDown still closes it.
  void SetUp() override { OpenAdapter(true); }
};

TEST_F(SectorOps, FrameCarriesTheDataAndItsCrcHighByteFirst) {
  const Bytes data = TestBytes(FIRMWARE_SECTOR_SIZE, 0x21, 7);
  std::uint8_t status = 0xEE;
  ASSERT_TRUE(TAQIO_UpdateSector(index, 8, data.data(), &status));
  EXPECT_EQ(status, UPDATE_OK);
  const Bytes frame = OnlyFrame(FrameKind::kBulk);
  ASSERT_EQ(frame.size(), static_cast<std::size_t>(SECTOR_FRAME_SIZE));
  // The 517 bytes are 3 of header, 512 of data and 2 of CRC. The CRC covers the data alone; a
  // value of 0x1234 would travel as 0x12, 0x34.
  EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 3), (Bytes{0x8F, 0x22, 0x08}));
  EXPECT_EQ(Bytes(frame.begin() + 3, frame.begin() + 515), data);
  const std::uint16_t crc = ReferenceCrc(data);
  EXPECT_EQ(frame[515], crc >> 8);
  EXPECT_EQ(frame[516], crc & 0xFF);
  const Bytes image = firmware->FirmwareImage();
  // Sector 8 fills bytes 4096 to 4607 of the image, so nine sectors must exist before the
  // iterators below are formed.
  ASSERT_GE(image.size(), 9u * FIRMWARE_SECTOR_SIZE);
  EXPECT_EQ(
      Bytes(image.begin() + 8 * FIRMWARE_SECTOR_SIZE, image.begin() + 9 * FIRMWARE_SECTOR_SIZE),
      data);
}

TEST_F(SectorOps, RefusalOfTheAdapterIsTrueWithItsStatus) {
  Answer(FrameKind::kBulk, {UPDATE_CRC_ERROR});
  const Bytes data = TestBytes(FIRMWARE_SECTOR_SIZE, 0, 7);
  std::uint8_t status = 0xEE;
  // The return value only tells that an answer came back; the adapter's verdict is in the status.
  EXPECT_TRUE(TAQIO_UpdateSector(index, 8, data.data(), &status));
  EXPECT_EQ(status, UPDATE_CRC_ERROR);

  // Takes away the hook set by Answer, which would otherwise keep replying UPDATE_CRC_ERROR and
  // hide the erase failure.
  sim.SetHook(kSerial, {});
  firmware->InjectEraseFailure();
  EXPECT_TRUE(TAQIO_UpdateSector(index, 9, data.data(), &status));
  EXPECT_EQ(status, UPDATE_ERASE_FAILED);
}

// The adapter gets SECTOR_ANSWER_WAIT_UNIT_MS to answer; when it never does
// the receive fails and leaves the status cleared.
TEST_F(SectorOps, WithheldAnswerFailsAndClearsTheStatus) {
  sim.SetHook(kSerial, [](FrameKind, const Bytes&) {
    HookResult result;
    result.action = HookResult::Action::kSilence;
    return result;
  });
  const Bytes data = TestBytes(FIRMWARE_SECTOR_SIZE, 0, 7);
  std::uint8_t status = 0xEE;
  EXPECT_FALSE(TAQIO_UpdateSector(index, 8, data.data(), &status));
  EXPECT_EQ(status, 0);
}

TEST_F(SectorOps, AnswerWithinTheWaitIsTaken) {
  sim.SetHook(kSerial, [](FrameKind, const Bytes&) {
    HookResult result;
    result.delayMs = 1500;  // longer than any other bulk receive of one byte waits
    return result;
  });
  const Bytes data = TestBytes(FIRMWARE_SECTOR_SIZE, 0, 7);
  std::uint8_t status = 0xEE;
  EXPECT_TRUE(TAQIO_UpdateSector(index, 8, data.data(), &status));
  EXPECT_EQ(status, UPDATE_OK);
}

TEST_F(SectorOps, FailedSendLeavesTheStatusUntouched) {
  const std::uint8_t slot = index;
  ASSERT_TRUE(TAQIO_CloseDevice(slot));
  // Keeps TearDown from closing the slot a second time.
  index = NO_DEVICE;
  const Bytes data = TestBytes(FIRMWARE_SECTOR_SIZE, 0, 7);
  std::uint8_t status = 0xEE;
  EXPECT_FALSE(TAQIO_UpdateSector(slot, 8, data.data(), &status));
  // Unlike a missing answer, which leaves 0, a send that fails ends the call before the status is
  // cleared.
  EXPECT_EQ(status, 0xEE);
}

}  // namespace
}  // namespace ops
