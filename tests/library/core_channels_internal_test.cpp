// The control and bulk channels against a simulated adapter, with its hook
// and fault injection standing in for a slow, short or silent firmware; and
// the reset and work-mode exports on the process's own table.
#include <gtest/gtest.h>
#include <quarnel.h>

#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "channels.h"
#include "device_table.h"
#include "hotplug.h"
#include "support/sim_fixture.h"
#include "trace.h"
#include "trace_log.h"

namespace {

namespace platform = quarnel::platform;
using plovixsim::Bytes;
using plovixsim::FaultKind;
using plovixsim::FrameKind;
using plovixsim::HookResult;

constexpr const char* kSerial = "AD00000001";

// The inner cast matters: toupper is undefined for a negative char, so each byte is made unsigned
// first.
std::string UpperNode(const std::string& serial) {
  std::string path = plovixsim::Simulator::NodeName(serial);
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return path;
}

// Bulk answers replaced by `answer`, arriving `delayMs` after the frame.
plovixsim::FrameHook BulkAnswer(Bytes answer, std::uint32_t delayMs = 0) {
  // The hook is kept by the simulator and called after this function has returned, so it holds its
  // own copies of the answer and the delay. A control frame gets a default HookResult, so
  // replacing bulk answers leaves control queries with their usual replies.
  return [answer, delayMs](FrameKind kind, const Bytes&) {
    HookResult result;
    if (kind == FrameKind::kBulk) {
      result.action = HookResult::Action::kReplace;
      result.answer = answer;
      result.delayMs = delayMs;
    }
    return result;
  };
}

// A driver that takes its time to accept each bulk frame.
plovixsim::FrameHook SlowBulkAccept() {
  return [](FrameKind kind, const Bytes&) {
    // The sleep runs inside the hook, so it holds up the frame itself. The delay in BulkAnswer is
    // different: there the write can complete promptly and only the answer comes late.
    if (kind == FrameKind::kBulk) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return HookResult{};
  };
}

// Works on a raw handle to one adapter and goes round the device table, so the channel routines
// are tested without the exports. The adapter must be plugged in before its node can be opened.
class ChannelTest : public SimFixture {
 protected:
  void SetUp() override {
    sim.Plug(kSerial);
    handle_ = platform::CreateFile(UpperNode(kSerial).c_str());
    ASSERT_NE(handle_, platform::kInvalidHandle);
    quarnel::OpenLogFile();
    quarnel::SetLogEnabled(1);
  }
  void TearDown() override {
    // The handle is closed before the base fixture takes its turn. TearDown also runs when an
    // assertion in SetUp has failed, so the handle may still be invalid here.
    platform::CloseHandle(handle_);
    SimFixture::TearDown();
  }
  // Reading the log also closes it, so a test calls this once, after its last channel call. A test
  // with several checks keeps the returned text.
  std::string Log() { return trace_log::CloseAndRead(); }

  platform::Handle handle_ = platform::kInvalidHandle;
};

// The four-byte reply to this query is module, rate, address and check byte.
const std::uint8_t kI2cGetConfig[] = {MOD_I2C, SUB_GET_CONFIG};

TEST_F(ChannelTest, ControlQueryRoundTrip) {
  ASSERT_TRUE(quarnel::DeviceControlWrite(handle_, kI2cGetConfig, 2));
  std::uint8_t reply[4] = {};
  ASSERT_TRUE(quarnel::DeviceControlRead(handle_, reply, sizeof reply));
  EXPECT_EQ(reply[0], MOD_I2C);
  EXPECT_TRUE(quarnel::VerifyCheckSum(reply, sizeof reply));
  const auto frames = sim.Frames(kSerial);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].kind, FrameKind::kControl);
  EXPECT_EQ(frames[0].bytes, (Bytes{MOD_I2C, SUB_GET_CONFIG}));
}

// The fault strikes the first query only; the second succeeds without the test clearing anything.
// The write of the late query still succeeds, as the delay shows up in the read.
TEST_F(ChannelTest, ALateControlReplyFailsAndTheNextQueryIsClean) {
  sim.InjectFault(kSerial, MOD_I2C, FaultKind::kLate, 1, 1500);
  ASSERT_TRUE(quarnel::DeviceControlWrite(handle_, kI2cGetConfig, 2));
  std::uint8_t reply[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_FALSE(quarnel::DeviceControlRead(handle_, reply, sizeof reply));

  ASSERT_TRUE(quarnel::DeviceControlWrite(handle_, kI2cGetConfig, 2));
  ASSERT_TRUE(quarnel::DeviceControlRead(handle_, reply, sizeof reply));
  EXPECT_EQ(reply[0], MOD_I2C);
  EXPECT_TRUE(quarnel::VerifyCheckSum(reply, sizeof reply));
  // The log covers both queries, so the text is searched for anywhere in it; the failing sequence
  // comes from the first read.
  EXPECT_NE(Log().find("DeviceControlRead++\r\nDeviceIoControl fail\r\nDeviceControlRead--\r\n"),
            std::string::npos);
}

TEST_F(ChannelTest, AnEmptyControlReplyFails) {
  // This hook ignores the frame kind, so it empties the control reply too, which BulkAnswer would
  // leave alone.
  sim.SetHook(kSerial, [](FrameKind, const Bytes&) {
    HookResult result;
    result.action = HookResult::Action::kReplace;  // a reply of no bytes
    return result;
  });
  ASSERT_TRUE(quarnel::DeviceControlWrite(handle_, kI2cGetConfig, 2));
  std::uint8_t reply[4] = {};
  EXPECT_FALSE(quarnel::DeviceControlRead(handle_, reply, sizeof reply));
  // This line tells a reply that came with no bytes from one that did not come in time.
  EXPECT_NE(Log().find("dRead is 0\r\n"), std::string::npos);
}

TEST_F(ChannelTest, BulkExchange) {
  // The answer is well formed because its first and last bytes add up to 256: 0x81 + 0x7F = 0x100.
  // The middle byte takes no part in that sum.
  sim.SetHook(kSerial, BulkAnswer({0x81, 0x42, 0x7F}));
  const std::uint8_t frame[] = {MOD_I2C, SUB_READ, 0xA0, 0x00, 0x00, 0x01};
  ASSERT_TRUE(quarnel::ORV_Tx(handle_, frame, sizeof frame, 200));
  std::uint8_t answer[3] = {};
  ASSERT_TRUE(quarnel::ORV_Rx(handle_, answer, sizeof answer, 200));
  EXPECT_EQ(answer[1], 0x42);
  EXPECT_TRUE(quarnel::VerifyCheckSum(answer, sizeof answer));
  EXPECT_EQ(sim.Frames(kSerial).back().bytes, Bytes(frame, frame + sizeof frame));
  EXPECT_NE(Log().find("WAIT_OBJECT_0 wRxSize=3\r\n"), std::string::npos);
}

// ORV_Rx accepts a short answer, so a caller must run VerifyCheckSum over the full length it asked
// for. The two bytes sent would add up to 0x100 by themselves; over three bytes the last is 0, and
// 0x81 + 0 falls short.
TEST_F(ChannelTest, AShortAnswerFailsTheCheck) {
  sim.SetHook(kSerial, BulkAnswer({0x81, 0x7F}));
  const std::uint8_t frame[] = {MOD_I2C, SUB_READ};
  ASSERT_TRUE(quarnel::ORV_Tx(handle_, frame, sizeof frame, 200));
  std::uint8_t answer[3] = {0xEE, 0xEE, 0xEE};
  ASSERT_TRUE(quarnel::ORV_Rx(handle_, answer, sizeof answer, 200));
  EXPECT_EQ(answer[2], 0);  // zeroed before the read
  EXPECT_FALSE(quarnel::VerifyCheckSum(answer, sizeof answer));
}

TEST_F(ChannelTest, ALateAnswerFailsAfterTheWait) {
  sim.SetHook(kSerial, BulkAnswer({0x81, 0x00, 0x7F}, 1500));
  const std::uint8_t frame[] = {MOD_I2C, SUB_READ};
  ASSERT_TRUE(quarnel::ORV_Tx(handle_, frame, sizeof frame, 200));
  std::uint8_t answer[3] = {};
  // The frame went out at once, so only the read runs out of time: the answer is 1500 ms away.
  EXPECT_FALSE(quarnel::ORV_Rx(handle_, answer, sizeof answer, 1));  // waits 1 ms
  EXPECT_NE(Log().find("ORV_Rx++\r\nReadFile fail\r\nORV_Rx--\r\n"), std::string::npos);
}

// No bytes at all is a failure of ORV_Rx itself, unlike a short answer, which it passes on.
TEST_F(ChannelTest, AnEmptyAnswerFails) {
  sim.SetHook(kSerial, BulkAnswer({}));
  const std::uint8_t frame[] = {MOD_I2C, SUB_READ};
  ASSERT_TRUE(quarnel::ORV_Tx(handle_, frame, sizeof frame, 200));
  std::uint8_t answer[3] = {};
  EXPECT_FALSE(quarnel::ORV_Rx(handle_, answer, sizeof answer, 200));
}

TEST_F(ChannelTest, AUnitOfZeroFailsEveryTransferThatDoesNotCompleteAtOnce) {
  sim.SetHook(kSerial, SlowBulkAccept());
  const std::uint8_t frame[] = {MOD_SYS, SUB_WORK_MODE, 0x02, 0x01};
  // The hook holds the frame for a second, so the write is still pending when a wait of zero ends.
  // The logged error 997 is ERROR_IO_PENDING.
  EXPECT_FALSE(quarnel::ORV_Tx(handle_, frame, sizeof frame, 0));
  sim.SetHook(kSerial, BulkAnswer({0x02}, 1000));
  // The generous unit lets this write succeed even if the simulator is still held up by the first
  // frame's one-second sleep.
  ASSERT_TRUE(quarnel::ORV_Tx(handle_, frame, sizeof frame, 5000));
  std::uint8_t answer[1] = {};
  EXPECT_FALSE(quarnel::ORV_Rx(handle_, answer, sizeof answer, 0));
  EXPECT_NE(Log().find("ORV_Tx++\r\nWriteFile fail err=997\r\nORV_Tx--\r\n"), std::string::npos);
}

// The adapter stays plugged in and open on the fixture's own handle, so the empty frame list shows
// that nothing reached it by another way. Error 6 is ERROR_INVALID_HANDLE.
TEST_F(ChannelTest, EveryRoutineFailsOnAHandleThatIsNotOpen) {
  const platform::Handle closed = platform::kInvalidHandle;
  std::uint8_t buffer[4] = {};
  EXPECT_FALSE(quarnel::DeviceControlWrite(closed, kI2cGetConfig, 2));
  EXPECT_FALSE(quarnel::DeviceControlRead(closed, buffer, sizeof buffer));
  EXPECT_FALSE(quarnel::ORV_Tx(closed, kI2cGetConfig, 2, 200));
  EXPECT_FALSE(quarnel::ORV_Rx(closed, buffer, sizeof buffer, 200));
  EXPECT_TRUE(sim.Frames(kSerial).empty());
  const std::string log = Log();
  EXPECT_NE(log.find("ORV_Tx++\r\nWriteFile fail err=6\r\nORV_Tx--\r\n"), std::string::npos);
  EXPECT_NE(log.find("ORV_Rx++\r\nReadFile fail\r\nORV_Rx--\r\n"), std::string::npos);
}

// The exports on slot 0 of the process's own table, opened through the
// enumeration of the simulator's nodes.
class SystemOpsTest : public SimFixture {
 protected:
  // Enumeration has to follow the plugging and come before the opens, which take slots 0 and 1 in
  // turn. Tests rely on slot 0 being kSerial, the adapter with normal firmware, and slot 1 the one
  // in upgrade mode.
  void SetUp() override {
    sim.Plug(kSerial);
    sim.Plug("AD00000002", /*upgrade=*/true);
    quarnel::USB2InterfaceEnumerateDevices();
    ASSERT_EQ(TAQIO_OpenDevice(), 0);
    ASSERT_EQ(TAQIO_OpenDevice(), 1);
    sim.ClearFrames(kSerial);
  }
  // Returns a reference into the live table, so tests can set and read units directly; the index
  // is not checked.
  quarnel::DeviceEntry& Slot(int n) { return quarnel::Table().entries[n]; }
  void SetAllUnits(std::uint16_t unit) {
    Slot(0).i2cReadTimeout = Slot(0).i2cWriteTimeout = unit;
    Slot(0).spiReadTimeout = Slot(0).spiWriteTimeout = unit;
    Slot(0).auxReadTimeout = Slot(0).auxWriteTimeout = unit;
  }
  // Which pairs hold the default: I2C, SPI, auxiliary.
  std::vector<bool> Restored() {
    // A pair counts as restored only when both its read and its write unit hold the default.
    auto isDefault = [](std::uint16_t a, std::uint16_t b) {
      return a == DEFAULT_TIMEOUT_MS && b == DEFAULT_TIMEOUT_MS;
    };
    return {isDefault(Slot(0).i2cReadTimeout, Slot(0).i2cWriteTimeout),
            isDefault(Slot(0).spiReadTimeout, Slot(0).spiWriteTimeout),
            isDefault(Slot(0).auxReadTimeout, Slot(0).auxWriteTimeout)};
  }
};

struct ResetCase {
  std::uint8_t module;
  std::vector<bool> restored;  // I2C, SPI, auxiliary
};

// Units and frames are set afresh for each case, so a restore by one reset cannot pass for the
// work of the next. GPIO, ADC and PWM have no units of their own here, so all three pairs must
// keep 1234.
TEST_F(SystemOpsTest, ResetSendsTheModuleAndRestoresItsUnits) {
  const ResetCase cases[] = {
      {MOD_I2C, {true, false, false}},  {MOD_SPI, {false, true, false}},
      {MOD_AUX, {false, false, true}},  {MOD_GPIO, {false, false, false}},
      {MOD_ADC, {false, false, false}}, {MOD_PWM, {false, false, false}},
  };
  for (const ResetCase& c : cases) {
    SetAllUnits(1234);
    sim.ClearFrames(kSerial);
    EXPECT_TRUE(TAQIO_ResetDevice(0, c.module)) << int(c.module);
    const auto frames = sim.Frames(kSerial);
    ASSERT_EQ(frames.size(), 1u) << int(c.module);
    EXPECT_EQ(frames[0].kind, FrameKind::kControl);
    EXPECT_EQ(frames[0].bytes, (Bytes{c.module, SUB_RESET}));
    EXPECT_EQ(Restored(), c.restored) << int(c.module);
  }
}

TEST_F(SystemOpsTest, AFailedResetStillRestoresTheUnits) {
  TAQIO_CloseDevice(0);
  SetAllUnits(1234);
  EXPECT_FALSE(TAQIO_ResetDevice(0, MOD_I2C));
  EXPECT_EQ(Restored(), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(sim.Frames(kSerial).empty());

  // The units belong to the slot and outlast the close.
  Slot(0).spiReadTimeout = 1234;
  // The simulator may notice the close a little later, so the test waits for it before opening
  // again. Slot 1 is still open, and the free slot 0 is handed out.
  ASSERT_TRUE(WaitUntil([&] { return !sim.IsOpen(kSerial); }));
  ASSERT_EQ(TAQIO_OpenDevice(), 0);
  EXPECT_EQ(Slot(0).spiReadTimeout, 1234);
}

TEST_F(SystemOpsTest, WorkModeOfNormalAndLoaderFirmware) {
  std::uint8_t mode = 0;
  ASSERT_TRUE(TAQIO_GetWorkMode(0, &mode));
  EXPECT_EQ(mode, WORK_MODE_NORMAL);
  ASSERT_TRUE(TAQIO_GetWorkMode(1, &mode));
  EXPECT_EQ(mode, WORK_MODE_UPGRADE);

  const auto frames = sim.Frames(kSerial);
  ASSERT_EQ(frames.size(), 1u);
  // The four-byte request travels in a frame of full sector size, with zeros after the fourth
  // byte. The query to slot 1 went to the other adapter, so only one frame is listed here.
  Bytes expected(SECTOR_FRAME_SIZE, 0);
  expected[0] = MOD_SYS;
  expected[1] = SUB_WORK_MODE;
  expected[2] = 0x02;
  expected[3] = 0x01;
  EXPECT_EQ(frames[0].kind, FrameKind::kBulk);
  EXPECT_EQ(frames[0].bytes, expected);
}

// The answer is one byte with no echo or check byte, so callers can receive values other than the
// two known modes.
TEST_F(SystemOpsTest, WorkModeTakesAnyAnswerByte) {
  sim.SetHook(kSerial, BulkAnswer({0x37}));
  std::uint8_t mode = 0;
  ASSERT_TRUE(TAQIO_GetWorkMode(0, &mode));
  EXPECT_EQ(mode, 0x37);
}

TEST_F(SystemOpsTest, WorkModeOfADeviceThatIsNotOpen) {
  TAQIO_CloseDevice(0);
  quarnel::OpenLogFile();
  quarnel::SetLogEnabled(1);
  std::uint8_t mode = 0x55;
  EXPECT_FALSE(TAQIO_GetWorkMode(0, &mode));
  EXPECT_EQ(mode, 0x55);
  EXPECT_TRUE(sim.Frames(kSerial).empty());
  // The text runs from the failed write straight to the export's closing line, which shows that no
  // read was tried.
  EXPECT_NE(trace_log::CloseAndRead().find("WriteFile fail err=6\r\nORV_Tx--\r\nORV_Tx fail\r\n"
                                           "Plovix[0] TAQIO_GetWorkMode--\r\n"),
            std::string::npos);
}

// Unlike a closed slot, where a failed reset still restores the units, a bad index leaves slot 0
// untouched. The log holds just the entry and exit lines of each call, with no channel routine
// between them.
TEST_F(SystemOpsTest, AnIndexThatNamesNoSlotSendsNothing) {
  quarnel::OpenLogFile();
  quarnel::SetLogEnabled(1);
  SetAllUnits(1234);
  std::uint8_t mode = 0x55;
  for (const std::uint8_t index : {std::uint8_t{10}, std::uint8_t{255}}) {
    EXPECT_FALSE(TAQIO_ResetDevice(index, MOD_I2C));
    EXPECT_FALSE(TAQIO_GetWorkMode(index, &mode));
  }
  EXPECT_EQ(mode, 0x55);
  EXPECT_TRUE(sim.Frames(kSerial).empty());
  EXPECT_TRUE(sim.Frames("AD00000002").empty());
  EXPECT_EQ(Restored(), (std::vector<bool>{false, false, false}));
  const std::string expected =
      "Plovix[10] TAQIO_ResetDevice++\r\nPlovix[10] TAQIO_ResetDevice--\r\n"
      "Plovix[10] TAQIO_GetWorkMode++\r\nPlovix[10] TAQIO_GetWorkMode--\r\n"
      "Plovix[255] TAQIO_ResetDevice++\r\nPlovix[255] TAQIO_ResetDevice--\r\n"
      "Plovix[255] TAQIO_GetWorkMode++\r\nPlovix[255] TAQIO_GetWorkMode--\r\n";
  EXPECT_TRUE(trace_log::EndsWith(trace_log::CloseAndRead(), expected));
}

}  // namespace
