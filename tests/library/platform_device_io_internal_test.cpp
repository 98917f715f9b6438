// The device I/O of the platform layer against the driver stand-in: the
// exclusive open, the four control codes, the data pipe, cancellation and
// the end of requests on close and removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <thread>

#include "platform_io_helpers.h"
#include "sim_fixture.h"
#include "test_bytes.h"

namespace {

using plovixsim::Bytes;
using plovixsim::FrameKind;
using plovixsim::HookResult;

// Plugs one simulated adapter, opens it through the platform layer and checks how overlapped
// requests start, end and fill their buffers. A request that is accepted starts as pending; its
// end shows in its own event, and its result is fetched afterwards. The simulator's hook decides
// what the adapter answers, so a test that depends on the answer sets the hook before it writes
// the frame. The open handle is the fixture's shared state: a test that closes it sets it back to
// the invalid value, because the teardown closes whatever handle is left there.
constexpr const char* kSerial = "ABCDEF0123";

class DeviceIo : public SimFixture {
 protected:
  void SetUp() override {
    sim.Plug(kSerial);
    // Opened by the upper-case spelling of the node's path, so each test here also relies on the
    // open ignoring letter case.
    handle = pf::CreateFile(UpperPath(kSerial).c_str());
    ASSERT_NE(handle, pf::kInvalidHandle) << pf::LastError();
  }
  void TearDown() override {
    // The teardown also runs when the open in the setup failed, and after tests that closed the
    // handle themselves; in both cases there is nothing left to close.
    if (handle != pf::kInvalidHandle) pf::CloseHandle(handle);
    SimFixture::TearDown();
  }
  // Answers every control request with `reply` and every bulk frame with `answer`.
  void Answer(Bytes reply, Bytes answer) {
    // The lambda holds copies, because the simulator calls it for frames that come after this
    // method has returned.
    sim.SetHook(kSerial, [reply, answer](FrameKind kind, const Bytes&) {
      HookResult result;
      result.action = HookResult::Action::kReplace;
      // Callers pass an empty value for the kind of frame that their test does not send.
      result.answer = kind == FrameKind::kControl ? reply : answer;
      return result;
    });
  }
  // Leaves every frame, control or bulk, without an answer. Writes still end, but a read that
  // needs the answer stays pending until it is cancelled or its handle goes.
  void Silence() {
    sim.SetHook(kSerial, [](FrameKind, const Bytes&) {
      HookResult result;
      result.action = HookResult::Action::kSilence;
      return result;
    });
  }

  // Answers every frame with [82, the frame's last byte, 7E], to tell the
  // answers apart.
  void AnswerWithLastByte() {
    sim.SetHook(kSerial, [](FrameKind, const Bytes& frame) {
      HookResult result;
      result.action = HookResult::Action::kReplace;
      // The pipe frame [82 10 00 00 03] is thus answered with [82 03 7E], so a read shows which
      // write it belongs to.
      result.answer = {0x82, frame.back(), 0x7E};
      return result;
    });
  }
  // Writes the pipe frame [82 10 00 00 n] and waits for its end.
  void WritePipe(std::uint8_t n) {
    // The frame lives on this function's stack, so the request has to end before the function
    // returns. A failed ASSERT leaves only this helper; callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    const std::uint8_t frame[] = {0x82, 0x10, 0, 0, n};
    Request write;
    std::uint32_t count = 0;
    std::uint32_t error = 0;
    ASSERT_TRUE(StartedPending(pf::WriteFile(handle, frame, sizeof(frame), write.get())));
    ASSERT_TRUE(write.Result(handle, &count, &error)) << error;
  }
  // Arms the adapter's trigger input, so that an edge ends the trigger waits.
  void ArmTrigger() {
    const std::uint8_t arm[] = {0x8E, 0x20};
    Request write;
    ASSERT_TRUE(StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_CONTROL_WRITE, arm,
                                                   sizeof(arm), nullptr, 0, write.get())));
    // The bytes and the request are locals, so the write must have ended before they go out of
    // scope.
    ASSERT_TRUE(write.Signalled(pf::kInfinite));
  }

  // The invalid value means that nothing is open and the teardown has nothing to close.
  pf::Handle handle = pf::kInvalidHandle;
};

// A control exchange takes two requests: the write carries the question to the adapter, and a
// separate read then fetches the reply.
TEST_F(DeviceIo, ControlWriteThenReadFetchesTheLatestReply) {
  Answer({0x81, 0x05, 0x7F}, {});
  const std::uint8_t request[] = {0x81, 0x13};
  Request write;
  ASSERT_TRUE(
      StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_CONTROL_WRITE, request,
                                         sizeof(request), nullptr, 0, write.get())));
  ASSERT_TRUE(write.Signalled(pf::kInfinite));
  std::uint32_t count = 0;
  std::uint32_t error = 0;
  EXPECT_TRUE(write.Result(handle, &count, &error));

  // The buffer is longer than the 3 bytes the read asks for; its fourth byte must still be 0
  // afterwards, which shows that nothing was stored past the requested length.
  std::uint8_t reply[8] = {};
  Request read;
  ASSERT_TRUE(StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_CONTROL_READ, nullptr,
                                                 0, reply, 3, read.get())));
  ASSERT_TRUE(read.Result(handle, &count, &error)) << error;
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Bytes(reply, reply + 4), (Bytes{0x81, 0x05, 0x7F, 0x00}));

  const auto frames = sim.Frames(kSerial);
  // The one frame logged is the write's. The control read fetches the reply without sending a
  // frame of its own to the adapter.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].kind, FrameKind::kControl);
  EXPECT_EQ(frames[0].bytes, (Bytes{0x81, 0x13}));
}

TEST_F(DeviceIo, PipeWriteQueuesOneAnswerPerRead) {
  Answer({}, {0x82, 1, 2, 3, 0x7E});
  const std::uint8_t frame[] = {0x82, 0x10, 0, 0, 3};
  // Two writes are finished before the first read starts, so two answers stand in the queue.
  for (int i = 0; i < 2; ++i) {
    Request write;
    ASSERT_TRUE(StartedPending(pf::WriteFile(handle, frame, sizeof(frame), write.get())));
    std::uint32_t count = 0;
    std::uint32_t error = 0;
    ASSERT_TRUE(write.Result(handle, &count, &error));
    EXPECT_EQ(count, sizeof(frame));
  }
  // Both answers wait on this side already, so each read has ended when it
  // returns. The first is cut to its length; the second gets the next whole.
  std::uint8_t small[2] = {};
  std::uint8_t whole[16] = {};
  Request first;
  Request second;
  std::uint32_t count = 0;
  std::uint32_t error = 0;
  ASSERT_TRUE(StartedPending(pf::ReadFile(handle, small, sizeof(small), nullptr, first.get())));
  // A timeout of 0 only polls the event, so this passes only if the read has already ended.
  EXPECT_TRUE(first.Signalled(0));
  ASSERT_TRUE(first.Result(handle, &count, &error));
  EXPECT_EQ(count, 2u);
  ASSERT_TRUE(StartedPending(pf::ReadFile(handle, whole, sizeof(whole), nullptr, second.get())));
  EXPECT_TRUE(second.Signalled(0));
  ASSERT_TRUE(second.Result(handle, &count, &error));
  // The first read took 82 01 of its answer. That this one begins with 82 again shows that the
  // remaining 02 03 7E was dropped and not kept for the next read.
  EXPECT_EQ(Bytes(whole, whole + count), (Bytes{0x82, 1, 2, 3, 0x7E}));
}

// Reads that wait in line are served in order, one answer each.
TEST_F(DeviceIo, WaitingReadsTakeTheAnswersInOrder) {
  AnswerWithLastByte();
  std::uint8_t answers[3][3] = {};
  Request reads[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(StartedPending(pf::ReadFile(handle, answers[i], 3, nullptr, reads[i].get())));
  }
  // Nothing has been written yet, so no answer exists and even the first read in line must still
  // be waiting.
  EXPECT_FALSE(reads[0].Signalled(50));
  // Each write is waited for before the next starts, which fixes the order of the answers as 1, 2,
  // 3.
  for (std::uint8_t n = 1; n <= 3; ++n) ASSERT_NO_FATAL_FAILURE(WritePipe(n));
  std::uint32_t count = 0;
  std::uint32_t error = 0;
  for (std::uint8_t n = 1; n <= 3; ++n) {
    // Read and answer are paired by position: with n = 2, reads[1] must hold 82 02 7E. A read
    // served out of turn would show another middle byte.
    ASSERT_TRUE(reads[n - 1].Result(handle, &count, &error)) << error;
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Bytes(answers[n - 1], answers[n - 1] + 3), (Bytes{0x82, n, 0x7E}));
  }
}

// The flush drops what is queued; a read already waiting is not ended by it
// and takes the next answer.
TEST_F(DeviceIo, FlushDropsQueuedAnswersAndLeavesAWaitingRead) {
  AnswerWithLastByte();
  ASSERT_NO_FATAL_FAILURE(WritePipe(1));
  ASSERT_NO_FATAL_FAILURE(WritePipe(2));
  // Answers 1 and 2 are in the queue now. Had the flush kept them, the next read would end at once
  // with 82 01 7E.
  ASSERT_TRUE(pf::FlushPipe(handle));

  std::uint8_t answer[3] = {};
  Request read;
  ASSERT_TRUE(StartedPending(pf::ReadFile(handle, answer, sizeof(answer), nullptr, read.get())));
  EXPECT_FALSE(read.Signalled(0));
  // This time the queue is empty and a read is waiting, so the flush has nothing to drop and must
  // leave that read pending.
  ASSERT_TRUE(pf::FlushPipe(handle));
  ASSERT_NO_FATAL_FAILURE(WritePipe(3));
  std::uint32_t count = 0;
  std::uint32_t error = 0;
  ASSERT_TRUE(read.Result(handle, &count, &error)) << error;
  EXPECT_EQ(Bytes(answer, answer + count), (Bytes{0x82, 3, 0x7E}));

  EXPECT_FALSE(pf::FlushPipe(pf::kInvalidHandle));
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorInvalidHandle);
}

// A large answer reaches the read whole, whether it comes right behind its
// write's end or later while the read waits, and whether the read can hold
// all of it (it is received into the read's buffer) or is shorter (cut).
TEST_F(DeviceIo, LargeAnswersReachTheReadWhole) {
  // The three lengths cover a read that fits exactly, one with room to spare and one that is too
  // short; the delay decides whether the answer is there early or comes while the read waits.
  struct Case {
    const char* name;
    std::uint32_t delayMs;
    std::size_t readLength;
  };
  const Case cases[] = {
      {"at once, read of its length", 0, 65537}, {"at once, longer read", 0, 70000},
      {"at once, shorter read", 0, 30000},       {"late, read of its length", 30, 65537},
      {"late, shorter read", 30, 9000},
  };
  // 65537 is 2^16 + 1, so the answer's length does not fit in 16 bits; cut to 16 bits it would
  // become 1.
  const Bytes large = TestBytes(65537);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.SetHook(kSerial, [&](FrameKind, const Bytes&) {
      HookResult result;
      result.action = HookResult::Action::kReplace;
      result.answer = large;
      result.delayMs = c.delayMs;
      return result;
    });
    ASSERT_NO_FATAL_FAILURE(WritePipe(1));
    // The filler marks bytes that the read did not write, for the count at the end of the round.
    Bytes buffer(c.readLength, 0xEE);
    Request read;
    ASSERT_TRUE(StartedPending(pf::ReadFile(
        handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()), nullptr, read.get())));
    std::uint32_t count = 0;
    std::uint32_t error = 0;
    ASSERT_TRUE(read.Result(handle, &count, &error)) << error;
    // A read of 70000 gets the 65537 bytes there are, one of 9000 gets 9000. The rest of a cut
    // answer must be gone, or the next round would start in the middle of it.
    const std::size_t expected = std::min(c.readLength, large.size());
    ASSERT_EQ(count, expected);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + count, large.begin()));
    // Bytes past the count must keep the filler: in the read of 70000 these are the last 4463.
    // When the read is filled completely, both sides are 0.
    EXPECT_EQ(std::count(buffer.begin() + count, buffer.end(), 0xEE), buffer.size() - count);
  }
}

TEST_F(DeviceIo, ClosingTheHandleEndsAWaitingRead) {
  std::uint8_t answer[4] = {};
  Request read;
  ASSERT_TRUE(StartedPending(pf::ReadFile(handle, answer, sizeof(answer), nullptr, read.get())));
  ASSERT_TRUE(pf::CloseHandle(handle));
  // The old value is kept for the checks below, while the fixture's handle is reset so that the
  // teardown does not close it a second time.
  const pf::Handle closed = handle;
  handle = pf::kInvalidHandle;
  std::uint32_t count = 0;
  std::uint32_t error = 0;
  // The result of a request that has ended can still be fetched with the closed value; only new
  // requests with it are refused.
  EXPECT_FALSE(read.Result(closed, &count, &error));
  EXPECT_EQ(error, plovix_driver::kErrorOperationAborted);
  Request later;
  EXPECT_FALSE(pf::ReadFile(closed, answer, sizeof(answer), nullptr, later.get()));
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorInvalidHandle);
}

TEST_F(DeviceIo, DriverVersionIsTerminatedText) {
  char text[50];
  // Without a NUL in the buffer beforehand, the one found at the end of the text must have been
  // written by the request.
  std::memset(text, 'x', sizeof(text));
  Request request;
  ASSERT_TRUE(StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_DRIVER_VERSION,
                                                 nullptr, 0, text, sizeof(text), request.get())));
  std::uint32_t count = 0;
  std::uint32_t error = 0;
  ASSERT_TRUE(request.Result(handle, &count, &error));
  // The count includes the terminator. It must not be 0, as the index count - 1 would then wrap
  // around to 4294967295.
  ASSERT_GT(count, 0u);
  EXPECT_EQ(text[count - 1], '\0');
  EXPECT_NE(std::strchr(text, ';'), nullptr) << text;
}

TEST_F(DeviceIo, UnknownCodeFails) {
  std::uint8_t out[4];
  Request request;
  // An unknown code is not refused when the request starts: it goes pending like the others, and
  // the error appears only in its result.
  ASSERT_TRUE(StartedPending(
      pf::DeviceIoControl(handle, 0xF0F0, nullptr, 0, out, sizeof(out), request.get())));
  std::uint32_t count = 0;
  std::uint32_t error = 0;
  EXPECT_FALSE(request.Result(handle, &count, &error));
  EXPECT_EQ(error, plovix_driver::kErrorInvalidFunction);
}

TEST_F(DeviceIo, SecondOpenIsRefusedUntilTheFirstCloses) {
  EXPECT_EQ(pf::CreateFile(UpperPath(kSerial).c_str()), pf::kInvalidHandle);
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorAccessDenied);
  ASSERT_TRUE(pf::CloseHandle(handle));
  handle = pf::kInvalidHandle;
  // The simulator may notice the close a little later than CloseHandle returns. Opening again
  // before that could still be refused.
  ASSERT_TRUE(WaitUntil([&] { return !sim.IsOpen(kSerial); }));
  handle = pf::CreateFile(NodePath(kSerial).c_str());  // letter case does not matter
  EXPECT_NE(handle, pf::kInvalidHandle);
}

TEST_F(DeviceIo, AbsentPathIsNotFound) {
  EXPECT_EQ(pf::CreateFile(UpperPath("ZZZZZZZZZZ").c_str()), pf::kInvalidHandle);
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorFileNotFound);
  // For an empty name and for a path that leads out of the directory only the failure is checked,
  // not the error code.
  EXPECT_EQ(pf::CreateFile(""), pf::kInvalidHandle);
  EXPECT_EQ(pf::CreateFile("../x"), pf::kInvalidHandle);
}

// The channel routines' way out of a wait that ran out: cancel, then wait
// for the end. Nothing may touch the buffer after that.
TEST_F(DeviceIo, TimedOutControlReadEndsAbortedAndLeavesTheBufferAlone) {
  Silence();
  const std::uint8_t request[] = {0x81, 0x13};
  Request write;
  ASSERT_TRUE(
      StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_CONTROL_WRITE, request,
                                         sizeof(request), nullptr, 0, write.get())));
  // The write ends although the adapter stays silent, so its end means that the request was sent,
  // not that a reply has come.
  ASSERT_TRUE(write.Signalled(pf::kInfinite));

  // The filler shows later whether the cancelled read, or the reply that comes after it, touched
  // the buffer.
  std::uint8_t reply[3] = {0xEE, 0xEE, 0xEE};
  Request read;
  ASSERT_TRUE(StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_CONTROL_READ, nullptr,
                                                 0, reply, sizeof(reply), read.get())));
  EXPECT_FALSE(read.Signalled(200));
  ASSERT_TRUE(pf::CancelIoEx(handle, read.get()));
  std::uint32_t count = 0;
  std::uint32_t error = 0;
  // This waits until the cancelled request has really ended. The buffer belongs to the request
  // until then, so it must not be reused or freed earlier.
  EXPECT_FALSE(read.Result(handle, &count, &error));
  EXPECT_EQ(error, plovix_driver::kErrorOperationAborted);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(read.Signalled(0));

  // A reply arriving now finds no request to fill.
  Answer({0x81, 1, 0x7F}, {});
  Request again;
  ASSERT_TRUE(
      StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_CONTROL_WRITE, request,
                                         sizeof(request), nullptr, 0, again.get())));
  ASSERT_TRUE(again.Signalled(pf::kInfinite));
  EXPECT_EQ(Bytes(reply, reply + 3), (Bytes{0xEE, 0xEE, 0xEE}));
  // A request that has ended can no longer be cancelled, and the call reports it as not found.
  EXPECT_FALSE(pf::CancelIoEx(handle, read.get()));
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorNotFound);
}

TEST_F(DeviceIo, CancelledLateAnswerStaysInThePipeForTheNextRead) {
  Answer({}, {0x81, 0x42, 0x7F});
  // The answer is held back so that the read is still waiting after 50 ms and can be cancelled
  // before the answer arrives.
  sim.InjectFault(kSerial, 0x81, plovixsim::FaultKind::kLate, 1, 300);
  const std::uint8_t frame[] = {0x81, 0x10, 0, 0, 0, 1};
  Request write;
  ASSERT_TRUE(StartedPending(pf::WriteFile(handle, frame, sizeof(frame), write.get())));
  ASSERT_TRUE(write.Signalled(pf::kInfinite));

  std::uint8_t first[3] = {};
  Request read;
  ASSERT_TRUE(StartedPending(pf::ReadFile(handle, first, sizeof(first), nullptr, read.get())));
  EXPECT_FALSE(read.Signalled(50));
  // A waiting read ends on this side of the wire, before the call returns.
  ASSERT_TRUE(pf::CancelIoEx(handle, read.get()));
  EXPECT_TRUE(read.Signalled(0));
  std::uint32_t count = 0;
  std::uint32_t error = 0;
  EXPECT_FALSE(read.Result(handle, &count, &error));
  EXPECT_EQ(error, plovix_driver::kErrorOperationAborted);
  // The first cancel has already ended the read, so a second one finds nothing to cancel.
  EXPECT_FALSE(pf::CancelIoEx(handle, read.get()));
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorNotFound);

  std::uint8_t second[3] = {};
  Request next;
  ASSERT_TRUE(StartedPending(pf::ReadFile(handle, second, sizeof(second), nullptr, next.get())));
  ASSERT_TRUE(next.Result(handle, &count, &error)) << error;
  // The late answer belongs to the pipe and not to the read that was waiting for it: the next read
  // receives it whole, and the cancelled read's buffer keeps its zeros.
  EXPECT_EQ(Bytes(second, second + count), (Bytes{0x81, 0x42, 0x7F}));
  EXPECT_EQ(Bytes(first, first + 3), (Bytes{0, 0, 0}));
}

TEST_F(DeviceIo, ClosingTheHandleEndsAPendingTriggerWait) {
  std::uint8_t value[4] = {};
  Request wait;
  ASSERT_TRUE(StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_WAIT_TRIGGER, nullptr,
                                                 0, value, sizeof(value), wait.get())));
  std::atomic<bool> woke{false};
  // The close may come before this thread has begun to wait. The event stays set once the request
  // has ended, so the wait returns in either order.
  std::thread waiter([&] {
    pf::WaitForSingleObject(wait.event(), pf::kInfinite);
    woke = true;
  });
  ASSERT_TRUE(pf::CloseHandle(handle));
  const pf::Handle closed = handle;
  handle = pf::kInvalidHandle;
  // The join returns only once the close has ended the wait; a request left pending would block
  // the test here.
  waiter.join();
  EXPECT_TRUE(woke);
  std::uint32_t count = 0;
  std::uint32_t error = 0;
  EXPECT_FALSE(wait.Result(closed, &count, &error));
  EXPECT_EQ(error, plovix_driver::kErrorOperationAborted);

  // The closed value is no handle any more, and closing it again touches nothing.
  Request later;
  EXPECT_FALSE(pf::DeviceIoControl(closed, plovix_driver::IOCTL_WAIT_TRIGGER, nullptr, 0, value,
                                   sizeof(value), later.get()));
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorInvalidHandle);
  EXPECT_FALSE(pf::CloseHandle(closed));
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorInvalidHandle);
}

TEST_F(DeviceIo, TriggerEventReachesEveryPendingWait) {
  ASSERT_NO_FATAL_FAILURE(ArmTrigger());
  std::uint8_t first[4] = {};
  std::uint8_t second[4] = {};
  Request a;
  Request b;
  // Both waits run on the same handle, each with its own buffer and event. A single edge has to
  // end the two of them with the same value.
  ASSERT_TRUE(StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_WAIT_TRIGGER, nullptr,
                                                 0, first, 4, a.get())));
  ASSERT_TRUE(StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_WAIT_TRIGGER, nullptr,
                                                 0, second, 4, b.get())));
  EXPECT_FALSE(a.Signalled(50));
  std::uint32_t count = 0;
  std::uint32_t error = 0;
  // An exchange completes beside the pending waits; served in order, it
  // also shows that the waits have reached the driver.
  Request version;
  char text[50];
  ASSERT_TRUE(StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_DRIVER_VERSION,
                                                 nullptr, 0, text, sizeof(text), version.get())));
  ASSERT_TRUE(version.Result(handle, &count, &error));
  ASSERT_TRUE(sim.Firmware(kSerial).InjectTriggerEdge(0));
  ASSERT_TRUE(a.Result(handle, &count, &error)) << error;
  EXPECT_EQ(count, 4u);
  ASSERT_TRUE(b.Result(handle, &count, &error)) << error;
  EXPECT_EQ(Bytes(first, first + 4), (Bytes{0xAA, 0, 0, 0}));
  EXPECT_EQ(Bytes(second, second + 4), (Bytes{0xAA, 0, 0, 0}));
}

// Whichever of two waiting threads reads the connection, each sees its own
// request end: the reply of the other's request is handed over.
TEST_F(DeviceIo, TwoWaitersOnOneHandleEachSeeTheirOwnEnd) {
  ASSERT_NO_FATAL_FAILURE(ArmTrigger());
  std::uint8_t value[4] = {};
  Request wait;
  ASSERT_TRUE(StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_WAIT_TRIGGER, nullptr,
                                                 0, value, sizeof(value), wait.get())));
  std::atomic<bool> triggered{false};
  // The flag is written only after the wait has returned, so it stays false for as long as the
  // trigger request is pending.
  std::thread waiter([&] { triggered = wait.Signalled(pf::kInfinite); });

  // The exchanges are repeated to give either thread many chances to be the one that reads a
  // version reply while the other waits.
  for (int i = 0; i < 20; ++i) {
    char text[50] = {};
    Request version;
    ASSERT_TRUE(StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_DRIVER_VERSION,
                                                   nullptr, 0, text, sizeof(text), version.get())));
    ASSERT_TRUE(version.Signalled(pf::kInfinite));
    EXPECT_NE(std::strchr(text, ';'), nullptr);
  }
  // None of the twenty version replies may have ended the trigger wait.
  EXPECT_FALSE(triggered);
  ASSERT_TRUE(sim.Firmware(kSerial).InjectTriggerEdge(0));
  waiter.join();
  EXPECT_TRUE(triggered);
  EXPECT_EQ(Bytes(value, value + 4), (Bytes{0xAA, 0, 0, 0}));
}

TEST_F(DeviceIo, RemovalFailsPendingAndLaterRequests) {
  std::uint8_t value[4] = {};
  Request wait;
  ASSERT_TRUE(StartedPending(pf::DeviceIoControl(handle, plovix_driver::IOCTL_WAIT_TRIGGER, nullptr,
                                                 0, value, sizeof(value), wait.get())));
  std::uint8_t answer[8] = {};
  Request read;
  ASSERT_TRUE(StartedPending(pf::ReadFile(handle, answer, sizeof(answer), nullptr, read.get())));
  // A control request and a pipe read are both pending at this point. Removal ends them as not
  // connected, where closing the handle would end them as aborted.
  ASSERT_TRUE(sim.Unplug(kSerial));
  std::uint32_t count = 0;
  std::uint32_t error = 0;
  EXPECT_FALSE(wait.Result(handle, &count, &error));
  EXPECT_EQ(error, plovix_driver::kErrorDeviceNotConnected);
  EXPECT_FALSE(read.Result(handle, &count, &error));
  EXPECT_EQ(error, plovix_driver::kErrorDeviceNotConnected);

  const std::uint8_t request[] = {0x81, 0x13};
  Request later;
  // After the removal a new request is refused at once instead of going pending. The handle itself
  // remains valid and still has to be closed.
  EXPECT_FALSE(pf::DeviceIoControl(handle, plovix_driver::IOCTL_CONTROL_WRITE, request,
                                   sizeof(request), nullptr, 0, later.get()));
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorDeviceNotConnected);
  EXPECT_TRUE(pf::CloseHandle(handle));
  handle = pf::kInvalidHandle;
}

}  // namespace
