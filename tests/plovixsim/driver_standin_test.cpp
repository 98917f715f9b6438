// The driver stand-in through its wire: exclusive open, the latest control
// reply, the answer queue and its pushing mode, faults and the test hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_wire_client.h"
#include "plovix_driver/driver_interface.h"
#include "plovix_driver/status.h"
#include "sim_fixture.h"

namespace {

using plovixsim::Bytes;
using plovixsim::FaultKind;
using plovixsim::FrameKind;
using plovixsim::HookResult;

constexpr const char* kSerial = "ABCDEF0123";
constexpr int kQuietMs = 100;  // long enough for an answer that should not come
constexpr int kDeadlineMs = 10000;

class StandIn : public SimFixture {
 protected:
  void SetUp() override {
    sim.Plug(kSerial);
    // Every frame is answered by the hook: bulk frames with `answer`, control
    // requests with `reply`, unless a test changes them.
    sim.SetHook(kSerial, [this](FrameKind kind, const Bytes&) {
      HookResult result;
      const Bytes& chosen = kind == FrameKind::kBulk ? answer : reply;
      result.action = chosen.empty() ? HookResult::Action::kSilence : HookResult::Action::kReplace;
      result.answer = chosen;
      return result;
    });
    client =
        std::make_unique<WireClient>(DeviceDirectory(), plovixsim::Simulator::NodeName(kSerial));
    ASSERT_EQ(client->Open(), plovix_driver::kErrorSuccess);
  }

  // A bulk frame of `module` written and the answer it was pushed; nullopt
  // when no answer came.
  std::optional<Bytes> Exchange(std::uint8_t module) {
    const std::uint32_t writeId = nextId++;
    EXPECT_TRUE(client->Send(wire::kWrite, writeId, 0, {module, 0x10, 0, 0, 0, 1}, 0));
    std::optional<Bytes> answered;
    const auto written = client->Next(kDeadlineMs);
    EXPECT_TRUE(written && written->type == wire::kComplete && written->id == writeId &&
                written->status == plovix_driver::kErrorSuccess);
    if (auto pushed = client->Next(kQuietMs)) {
      EXPECT_EQ(pushed->type, wire::kAnswer);
      answered = pushed->bytes;
    }
    return answered;
  }

  Bytes answer{0x81, 0x05, 0x7F};
  Bytes reply{0x81, 0x01, 0x7F};
  std::unique_ptr<WireClient> client;
  std::uint32_t nextId = 1;
};

TEST_F(StandIn, SecondConnectionIsBusyWhileTheFirstHoldsTheOpen) {
  WireClient second(DeviceDirectory(), plovixsim::Simulator::NodeName(kSerial));
  EXPECT_EQ(second.Open(), plovix_driver::kErrorAccessDenied);
  EXPECT_TRUE(sim.IsOpen(kSerial));
  client.reset();
  ASSERT_TRUE(WaitUntil([&] { return !sim.IsOpen(kSerial); }));
  WireClient third(DeviceDirectory(), plovixsim::Simulator::NodeName(kSerial));
  EXPECT_EQ(third.Open(), plovix_driver::kErrorSuccess);
}

struct FaultCase {
  FaultKind kind;
  Bytes normal;                 // the firmware's answer
  std::optional<Bytes> faulty;  // what the fault makes of it
};

TEST_F(StandIn, EachFaultChangesOneAnswerOfItsModule) {
  const std::vector<FaultCase> cases{
      {FaultKind::kShort, {0x81, 0x05, 0x7F}, Bytes{0x81, 0x05}},
      {FaultKind::kWrongModule, {0x81, 0x05, 0x7F}, Bytes{0x82, 0x05, 0x7E}},
      {FaultKind::kWrongCheck, {0x81, 0x05, 0x7F}, Bytes{0x81, 0x05, 0x80}},
      {FaultKind::kBadConfirm, {0x81}, Bytes{0xC1}},
      {FaultKind::kBadConfirm, {0x81, 0x05, 0x7F}, Bytes{0x81, 0x05, 0x7F}},
      {FaultKind::kNoAnswer, {0x81, 0x05, 0x7F}, std::nullopt},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(plovixsim::FaultKindName(c.kind));
    answer = c.normal;
    sim.InjectFault(kSerial, 0x81, c.kind);
    EXPECT_EQ(Exchange(0x81), c.faulty);
    EXPECT_EQ(Exchange(0x81), c.normal);  // used up by one frame
  }
}

TEST_F(StandIn, FaultCountsAndModules) {
  sim.InjectFault(kSerial, 0x81, FaultKind::kShort, 2);
  sim.InjectFault(kSerial, 0x82, FaultKind::kWrongCheck, plovixsim::kPersistent);
  const Bytes cut{0x81, 0x05};
  EXPECT_EQ(Exchange(0x81), cut);
  EXPECT_EQ(Exchange(0x81), cut);
  EXPECT_EQ(Exchange(0x81), answer);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Exchange(0x82), (Bytes{0x81, 0x05, 0x80}));
  sim.InjectFault(kSerial, 0x82, FaultKind::kNone);
  EXPECT_EQ(Exchange(0x82), answer);
}

TEST_F(StandIn, RemoveFaultUnplugsBeforeAnswering) {
  sim.InjectFault(kSerial, 0x81, FaultKind::kRemove);
  ASSERT_TRUE(client->Send(wire::kWrite, 1, 0, {0x81, 0x10, 0, 0, 0, 1}, 0));
  const auto completion = client->Next(kDeadlineMs);
  // The write ends failed with the removal, or the connection just closes.
  if (completion) {
    EXPECT_EQ(completion->status, plovix_driver::kErrorDeviceNotConnected);
  }
  EXPECT_TRUE(WaitUntil([&] { return !sim.IsPlugged(kSerial); }));
  EXPECT_TRUE(client->ClosedByPeer(kDeadlineMs));
  EXPECT_EQ(sim.Frames(kSerial).size(), 1u);
}

TEST_F(StandIn, ControlReadGetsTheLatestReplyAndWaitsWhileThereIsNone) {
  ASSERT_TRUE(client->Send(wire::kIoctl, 1, plovix_driver::IOCTL_CONTROL_WRITE, {0x81, 0x13}, 0));
  ASSERT_TRUE(client->Next(kDeadlineMs));
  for (std::uint32_t id : {2u, 3u}) {  // not used up by reading
    ASSERT_TRUE(client->Send(wire::kIoctl, id, plovix_driver::IOCTL_CONTROL_READ, {}, 8));
    const auto read = client->Next(kDeadlineMs);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bytes, reply);
  }
  // A request without a reply clears the latest one.
  reply.clear();
  ASSERT_TRUE(
      client->Send(wire::kIoctl, 4, plovix_driver::IOCTL_CONTROL_WRITE, {0x81, 0x12, 1, 2}, 0));
  ASSERT_TRUE(client->Next(kDeadlineMs));
  ASSERT_TRUE(client->Send(wire::kIoctl, 5, plovix_driver::IOCTL_CONTROL_READ, {}, 8));
  EXPECT_FALSE(client->Next(kQuietMs));
  ASSERT_TRUE(client->Send(wire::kCancel, 5, 0, {}, 0));
  const auto cancelled = client->Next(kDeadlineMs);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->id, 5u);
  EXPECT_EQ(cancelled->status, plovix_driver::kErrorOperationAborted);

  // A late reply completes the read that waits for it.
  reply = {0x8E, 0x01, 0x72};
  sim.InjectFault(kSerial, 0x8E, FaultKind::kLate, 1, 150);
  ASSERT_TRUE(client->Send(wire::kIoctl, 6, plovix_driver::IOCTL_CONTROL_WRITE, {0x8E, 0x13}, 0));
  ASSERT_TRUE(client->Next(kDeadlineMs));
  ASSERT_TRUE(client->Send(wire::kIoctl, 7, plovix_driver::IOCTL_CONTROL_READ, {}, 8));
  const auto late = client->Next(kDeadlineMs);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->id, 7u);
  EXPECT_EQ(late->bytes, reply);

  const auto frames = sim.Frames(kSerial);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].bytes, (Bytes{0x81, 0x12, 1, 2}));
  sim.ClearFrames(kSerial);
  EXPECT_TRUE(sim.Frames(kSerial).empty());
}

TEST_F(StandIn, RemovalEndsPendingRequestsAndClosesTheConnection) {
  ASSERT_TRUE(client->Send(wire::kIoctl, 1, plovix_driver::IOCTL_WAIT_TRIGGER, {}, 4));
  ASSERT_TRUE(client->Send(wire::kIoctl, 3, plovix_driver::IOCTL_DRIVER_VERSION, {}, 50));
  ASSERT_TRUE(client->Next(kDeadlineMs));  // the version: the others are pending now
  ASSERT_TRUE(sim.Unplug(kSerial));
  std::vector<std::uint32_t> failed;
  while (auto completion = client->Next(kDeadlineMs)) {
    EXPECT_EQ(completion->status, plovix_driver::kErrorDeviceNotConnected);
    failed.push_back(completion->id);
  }
  EXPECT_EQ(failed.size(), 1u);
  EXPECT_FALSE(sim.Unplug(kSerial));
  EXPECT_THROW(sim.InjectFault("ZZZZZZZZZZ", 0x81, FaultKind::kShort), std::out_of_range);
}

// The host gets each pipe answer unsolicited: an answer given at once ahead
// of its write's completion, a late one on its own when it comes, and one
// that came while nobody had the adapter open as soon as it is opened again.
TEST_F(StandIn, AnswersArePushedToTheHostInOrder) {
  sim.InjectFault(kSerial, 0x81, FaultKind::kLate, 1, 150);
  ASSERT_TRUE(client->Send(wire::kWrite, 1, 0, {0x81, 0x10, 0, 0, 0, 1}, 0));
  ASSERT_TRUE(client->Next(kDeadlineMs));
  client.reset();  // the late answer comes to the driver, or to the next open
  ASSERT_TRUE(WaitUntil([&] { return !sim.IsOpen(kSerial); }));

  client = std::make_unique<WireClient>(DeviceDirectory(), plovixsim::Simulator::NodeName(kSerial));
  ASSERT_EQ(client->Open(), plovix_driver::kErrorSuccess);
  const auto left = client->Next(kDeadlineMs);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->type, wire::kAnswer);
  EXPECT_EQ(left->bytes, answer);

  answer = {0x81, 0x06, 0x7F};
  ASSERT_TRUE(client->Send(wire::kWrite, 2, 0, {0x81, 0x10, 0, 0, 0, 1}, 0));
  const auto written = client->Next(kDeadlineMs);
  const auto pushed = client->Next(kDeadlineMs);
  ASSERT_TRUE(pushed && written);
  EXPECT_EQ(pushed->type, wire::kAnswer);
  EXPECT_EQ(pushed->bytes, answer);
  EXPECT_EQ(written->type, wire::kComplete);
  EXPECT_EQ(written->id, 2u);
  EXPECT_EQ(written->count, 6u);

  sim.InjectFault(kSerial, 0x81, FaultKind::kLate, 1, 150);
  ASSERT_TRUE(client->Send(wire::kWrite, 3, 0, {0x81, 0x10, 0, 0, 0, 1}, 0));
  const auto early = client->Next(kDeadlineMs);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->type, wire::kComplete);
  EXPECT_EQ(early->id, 3u);
  const auto late = client->Next(kDeadlineMs);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->type, wire::kAnswer);
  EXPECT_EQ(late->bytes, answer);

  // A silent firmware pushes nothing.
  answer.clear();
  ASSERT_TRUE(client->Send(wire::kWrite, 4, 0, {0x81, 0x10, 0, 0, 0, 1}, 0));
  const auto silent = client->Next(kDeadlineMs);
  ASSERT_TRUE(silent);
  EXPECT_EQ(silent->type, wire::kComplete);
  EXPECT_FALSE(client->Next(kQuietMs));
}

TEST_F(StandIn, SerialsAreCheckedAndUnique) {
  for (const char* bad :
       {"", "ABCDEF012", "ABCDEF01234", "ABCDEF012*", "ABCDE F012", "ABCDEF012/"}) {
    EXPECT_THROW(sim.Plug(bad), std::invalid_argument) << bad;
  }
  EXPECT_THROW(sim.Plug(kSerial), std::invalid_argument);
  EXPECT_THROW(sim.Plug("abcdef0123"), std::invalid_argument);  // the same path to the system
  EXPECT_NO_THROW(sim.Plug("ab-_EF0123"));
}

}  // namespace
