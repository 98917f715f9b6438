// The trigger thread and the trigger exchanges against the simulated
// adapter: events reach the callback, closing the device ends every thread
// of it without a callback, and SPI slave data is announced and fetched.
//
// An event reaches only a wait that is pending when it happens, so tests
// that cause one repeat the cause until the callback has seen it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ops_fixture.h"

namespace ops {
namespace {

// Trigger events arrive on threads the library starts, so RecordTrigger appends each one to a
// mutex-guarded list along with the id of the thread that ran it, and the tests work on copies
// from Calls(). The ids let a test count the distinct trigger threads and then watch them vanish
// from /proc/self/task. CallbacksAfter repeats a cause until the list is long enough. Tests read
// the list from its front and compare its full size, so they count on starting with it empty.
struct Call {
  std::uint8_t deviceIndex;
  TrigEvent event;
  long thread;
};

std::mutex callsMutex;
std::vector<Call> calls;

bool RecordTrigger(std::uint8_t deviceIndex, TrigEvent event) {
  std::lock_guard<std::mutex> lock(callsMutex);
  // The kernel's thread id is needed because it names the entry under /proc/self/task that
  // ThreadAlive looks up; a std::thread::id would not match it.
  calls.push_back(Call{deviceIndex, event, static_cast<long>(::syscall(SYS_gettid))});
  return true;
}

// Returns a copy made under the lock, so a test can index and iterate it while trigger threads go
// on appending.
std::vector<Call> Calls() {
  std::lock_guard<std::mutex> lock(callsMutex);
  return calls;
}

bool ThreadAlive(long tid) {
  return ::access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0;
}

std::size_t ThreadCount() {
  std::size_t count = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (dirent* entry = ::readdir(dir)) {
      // Skips "." and "..", which are not threads.
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
  }
  return count;
}

class TriggerOps : public OpsFixture {
 protected:
  // Repeats `cause` until the callback has been called `count` times.
  bool CallbacksAfter(const std::function<void()>& cause, std::size_t count) {
    // The cause runs again after each 200 ms without enough calls, so it may run more often than
    // count. The count is the total in the list, not an increase: a test that already has one call
    // passes 2 to wait for the next.
    return WaitUntil([&] {
      cause();
      return WaitUntil([&] { return Calls().size() >= count; }, std::chrono::milliseconds(200));
    });
  }

  // Arms first, since an edge injected while disarmed is dropped.
  void ArmedEdge() {
    TAQIO_WaitForTrig(index);
    firmware->InjectTriggerEdge(TRIG_EDGE_RISING);
  }

  std::set<long> Threads() {
    std::set<long> threads;
    for (const Call& call : Calls()) threads.insert(call.thread);
    return threads;
  }
};

TEST_F(TriggerOps, ArmedEdgeReachesTheCallbackWithItsEvent) {
  ASSERT_TRUE(TAQIO_SetTrigNotify(index, RecordTrigger));
  ASSERT_TRUE(CallbacksAfter([this] { ArmedEdge(); }, 1));
  const Call call = Calls().front();
  EXPECT_EQ(call.deviceIndex, index);
  EXPECT_EQ(call.event, TRIG_EVENT_TRIGGERED);
  // However many tries were needed, the arm request is the only control frame seen; delivering the
  // event adds none.
  for (const Bytes& frame : FramesOf(FrameKind::kControl)) EXPECT_EQ(frame, (Bytes{0x8E, 0x20}));
}

TEST_F(TriggerOps, UnarmedEdgeDoesNotReachTheCallback) {
  ASSERT_TRUE(TAQIO_SPISetConfig(index, SPI_SLAVE, (200u << 16) | 200u));
  ASSERT_TRUE(TAQIO_SetTrigNotify(index, RecordTrigger));
  ASSERT_TRUE(CallbacksAfter([this] { ArmedEdge(); }, 1));
  ASSERT_TRUE(TAQIO_ExitTrig(index));
  EXPECT_FALSE(firmware->Snapshot().trigArmed);
  EXPECT_FALSE(firmware->InjectTriggerEdge(TRIG_EDGE_RISING));
  // SPI slave data comes also while disarmed; it is the next event seen.
  ASSERT_TRUE(CallbacksAfter([this] { firmware->PushSpiSlaveBytes({0x01}); }, 2));
  // Entry 1 directly follows the armed edge's entry, so an event from the disarmed edge would show
  // up here in place of the slave data.
  EXPECT_EQ(Calls()[1].event & 0xFF, TRIG_EVENT_SPI_DATA);
}

TEST_F(TriggerOps, SlaveBytesAreAnnouncedWithTheirCountAndFetched) {
  ASSERT_TRUE(TAQIO_SPISetConfig(index, SPI_SLAVE | 2, (200u << 16) | 200u));
  ASSERT_TRUE(TAQIO_SetTrigNotify(index, RecordTrigger));
  ASSERT_TRUE(CallbacksAfter([this] { firmware->PushSpiSlaveBytes({0x11, 0x22, 0x33}); }, 1));
  const TrigEvent event = Calls().front().event;
  EXPECT_EQ(event & 0xFF, TRIG_EVENT_SPI_DATA);
  // The low byte is the kind of event and the next byte the number of waiting bytes: three pushed
  // bytes give 0x03 in bits 8 to 15.
  const std::uint16_t count = (event >> 8) & 0xFF;
  ASSERT_EQ(count, 3);
  sim.ClearFrames(kSerial);
  std::uint8_t buffer[3] = {};
  ASSERT_TRUE(TAQIO_SPIRead(index, nullptr, 0, buffer, count));
  EXPECT_EQ(OnlyFrame(FrameKind::kBulk), (Bytes{0x82, 0x10, 0x00, 0x00, 0x03}));
  EXPECT_EQ(Bytes(buffer, buffer + 3), (Bytes{0x11, 0x22, 0x33}));
}

TEST_F(TriggerOps, TwoThreadsBothEndWhenTheDeviceCloses) {
  ASSERT_TRUE(TAQIO_SetTrigNotify(index, RecordTrigger));
  // A second registration does not replace the first; it adds another thread that calls back on
  // its own.
  ASSERT_TRUE(TAQIO_SetTrigNotify(index, RecordTrigger));
  ASSERT_TRUE(WaitUntil([this] {
    ArmedEdge();
    WaitUntil([this] { return Threads().size() >= 2; }, std::chrono::milliseconds(200));
    return Threads().size() >= 2;
  }));
  const std::set<long> threads = Threads();
  ASSERT_EQ(threads.size(), 2u);
  const std::size_t before = Calls().size();
  ASSERT_TRUE(TAQIO_CloseDevice(index));
  index = NO_DEVICE;
  // The threads end some time after the close has returned, so their ids are polled.
  for (long tid : threads) {
    EXPECT_TRUE(WaitUntil([tid] { return !ThreadAlive(tid); })) << "thread " << tid;
  }
  // Compared only once both threads are gone, when neither can add a late call.
  EXPECT_EQ(Calls().size(), before);
}

TEST_F(TriggerOps, ClosingWhileWaitingEndsTheThreadWithoutCallback) {
  ASSERT_TRUE(TAQIO_SetTrigNotify(index, RecordTrigger));
  ASSERT_TRUE(CallbacksAfter([this] { ArmedEdge(); }, 1));
  const long tid = Calls().front().thread;
  ASSERT_TRUE(TAQIO_WaitForTrig(index));  // armed, but no edge comes
  ASSERT_TRUE(TAQIO_CloseDevice(index));
  index = NO_DEVICE;
  EXPECT_TRUE(WaitUntil([tid] { return !ThreadAlive(tid); }));
  EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(TriggerOps, ThreadOnADeviceThatIsNotOpenEndsAtOnce) {
  const std::size_t threadsBefore = ThreadCount();
  EXPECT_TRUE(TAQIO_SetTrigNotify(7, RecordTrigger));
  // No callback runs here to record a thread id, so the end of the thread shows only in the
  // process's thread count.
  EXPECT_TRUE(WaitUntil([threadsBefore] { return ThreadCount() <= threadsBefore; }));
  EXPECT_TRUE(Calls().empty());
}

TEST_F(TriggerOps, EdgeConfiguration) {
  ASSERT_TRUE(TAQIO_TrigSetConfig(index, TRIG_EDGE_FALLING));
  EXPECT_EQ(OnlyFrame(FrameKind::kControl), (Bytes{0x8E, 0x12, 0x01}));
  std::uint8_t edge = 0x55;
  ASSERT_TRUE(TAQIO_TrigGetConfig(index, &edge));
  EXPECT_EQ(edge, TRIG_EDGE_FALLING);

  // Echo and check byte: [8E x 72] passes, a wrong echo or check fails.
  Answer(FrameKind::kControl, {0x8E, 0x00, 0x72});
  ASSERT_TRUE(TAQIO_TrigGetConfig(index, &edge));
  EXPECT_EQ(edge, 0x00);
  edge = 0x55;
  // 8D and 73 add up to 0x100 just as 8E and 72 do, so the check byte fits and only the echo is
  // wrong. In the next reply the echo is right, but 8E + 71 is 0xFF.
  Answer(FrameKind::kControl, {0x8D, 0x01, 0x73});
  EXPECT_FALSE(TAQIO_TrigGetConfig(index, &edge));
  Answer(FrameKind::kControl, {0x8E, 0x01, 0x71});
  EXPECT_FALSE(TAQIO_TrigGetConfig(index, &edge));
  // Neither refused reply may reach the caller's byte; both carried 0x01, which would have
  // replaced 0x55.
  EXPECT_EQ(edge, 0x55);
}

TEST_F(TriggerOps, ArmAndDisarmFrames) {
  ASSERT_TRUE(TAQIO_WaitForTrig(index));
  EXPECT_TRUE(firmware->Snapshot().trigArmed);
  ASSERT_TRUE(TAQIO_ExitTrig(index));
  EXPECT_FALSE(firmware->Snapshot().trigArmed);
  const auto frames = FramesOf(FrameKind::kControl);
  EXPECT_EQ(frames, (std::vector<Bytes>{{0x8E, 0x20}, {0x8E, 0x21}}));
}

}  // namespace
}  // namespace ops
