// Enumeration and hot-plug notices on the real library: adapters of the
// simulator arrive and leave, and every process with the library loaded
// reports them under the same index.
#include <gtest/gtest.h>
#include <quarnel.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "library/core_support.h"

namespace {

using core_test::Event;
using core_test::EventLog;
using core_test::Events;

class HotplugTest : public SimFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core_test::WaitForWatch(getpid(), DeviceDirectory()));
    TAQIO_SetUSBNotify(0, EventLog::Callback);
  }

  // The next event this process's callback gets.
  std::optional<Event> NextEvent() {
    const Events events = EventLog::Instance().WaitFor(seen_ + 1);
    if (events.size() <= seen_) return std::nullopt;
    return events[seen_++];
  }

  std::unique_ptr<core_test::Peer> ReadyPeer() {
    auto peer = core_test::Peer::Start(".", DeviceDirectory());
    if (peer == nullptr || !peer->WaitReady() || peer->Command("notify") != "ok") return nullptr;
    return peer;
  }

  std::size_t seen_ = 0;
};

std::string Serial(int n) {
  std::string digits = std::to_string(n);
  return "AD" + std::string(8 - digits.size(), '0') + digits;
}

TEST_F(HotplugTest, EveryProcessReportsAnAdapterUnderOneIndex) {
  auto peer = ReadyPeer();
  ASSERT_NE(peer, nullptr);
  sim.Plug("AD00000001");
  EXPECT_EQ(NextEvent(), Event(0, USB_PLUGGED));
  EXPECT_EQ(peer->NextEvent(), Event(0, USB_PLUGGED));
  EXPECT_EQ(TAQIO_GetDevicePath(1), nullptr);  // recorded once
  EXPECT_EQ(peer->Command("path 1"), "(null)");

  sim.Plug("AD00000002");
  EXPECT_EQ(NextEvent(), Event(1, USB_PLUGGED));
  EXPECT_EQ(peer->NextEvent(), Event(1, USB_PLUGGED));

  sim.Unplug("AD00000001");
  EXPECT_EQ(NextEvent(), Event(0, USB_REMOVED));
  EXPECT_EQ(peer->NextEvent(), Event(0, USB_REMOVED));
  EXPECT_EQ(peer->Exit(), 0);
}

TEST_F(HotplugTest, AnAdapterRemovedWhileOpenComesBackUnderItsIndex) {
  sim.Plug("AD00000001");
  sim.Plug("AD00000002");
  EXPECT_EQ(NextEvent(), Event(0, USB_PLUGGED));
  EXPECT_EQ(NextEvent(), Event(1, USB_PLUGGED));
  ASSERT_EQ(TAQIO_OpenDevice(), 0);

  sim.Unplug("AD00000001");
  EXPECT_EQ(NextEvent(), Event(0, USB_REMOVED));
  EXPECT_TRUE(TAQIO_CloseDevice(0));  // the bench application's way
  char serial[SERIAL_NO_LEN + 1];
  EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_EXIST_UNOPENED);
  EXPECT_STREQ(serial, "AD00000001");
  EXPECT_EQ(TAQIO_OpenDevice(), 1);  // slot 0's adapter is away
  EXPECT_TRUE(TAQIO_CloseDevice(1));

  sim.Plug("AD00000003");  // a newcomer does not take the kept slot
  EXPECT_EQ(NextEvent(), Event(2, USB_PLUGGED));
  sim.Plug("AD00000001");
  EXPECT_EQ(NextEvent(), Event(0, USB_PLUGGED));
  EXPECT_EQ(TAQIO_OpenDevice(), 0);
  TAQIO_CloseDevice(0);
}

TEST_F(HotplugTest, AClosedAdapterReplugsIntoTheFirstFreeSlot) {
  sim.Plug("AD00000001");
  sim.Plug("AD00000002");
  EXPECT_EQ(NextEvent(), Event(0, USB_PLUGGED));
  EXPECT_EQ(NextEvent(), Event(1, USB_PLUGGED));
  sim.Unplug("AD00000002");
  EXPECT_EQ(NextEvent(), Event(1, USB_REMOVED));
  sim.Plug("AD00000002");
  EXPECT_EQ(NextEvent(), Event(1, USB_PLUGGED));

  sim.Unplug("AD00000001");
  sim.Unplug("AD00000002");
  EXPECT_EQ(NextEvent(), Event(0, USB_REMOVED));
  EXPECT_EQ(NextEvent(), Event(1, USB_REMOVED));
  sim.Plug("AD00000002");  // a lower slot is free now
  EXPECT_EQ(NextEvent(), Event(0, USB_PLUGGED));
  char serial[SERIAL_NO_LEN + 1];
  EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_EXIST_UNOPENED);
  EXPECT_STREQ(serial, "AD00000002");
}

TEST_F(HotplugTest, AnEleventhAdapterAndAForeignDeviceChangeNothing) {
  for (int n = 0; n < MAX_DEVICES; ++n) {
    sim.Plug(Serial(n));
    ASSERT_EQ(NextEvent(), Event(n, USB_PLUGGED));
  }
  sim.Plug(Serial(10));
  sim.PlugForeign();
  sim.UnplugForeign();
  sim.Unplug(Serial(3));
  // Notices are handled in order, so nothing came in between.
  EXPECT_EQ(NextEvent(), Event(3, USB_REMOVED));
  for (int n = 0; n < MAX_DEVICES; ++n) {
    char serial[SERIAL_NO_LEN + 1];
    EXPECT_EQ(TAQIO_GetSerialNo(n, serial), n == 3 ? DEV_NONE : DEV_EXIST_UNOPENED);
    if (n != 3) {
      EXPECT_EQ(std::string(serial), Serial(n));
    }
  }
  // The eleventh is still not in the table: it arrived when no slot was free.
  EXPECT_EQ(TAQIO_OpenDeviceByNumber(Serial(10).c_str()), NO_DEVICE);
}

TEST_F(HotplugTest, SilencingStopsTheCallbacksOfThisProcessOnly) {
  TAQIO_SetUSBNotify(0, nullptr);
  auto peer = ReadyPeer();
  ASSERT_NE(peer, nullptr);
  sim.Plug("AD00000001");
  EXPECT_EQ(peer->NextEvent(), Event(0, USB_PLUGGED));
  EXPECT_EQ(peer->Exit(), 0);

  // With the peer gone, only this process's window fills the table: once the
  // second adapter is in, the first notice has been handled here too.
  sim.Plug("AD00000002");
  ASSERT_TRUE(WaitUntil([] { return TAQIO_GetDevicePath(1) != nullptr; }));
  EXPECT_TRUE(EventLog::Instance().WaitFor(0).empty());

  TAQIO_SetUSBNotify(0, EventLog::Callback);
  sim.Plug("AD00000003");
  EXPECT_EQ(NextEvent(), Event(2, USB_PLUGGED));
}

// A process that loads the library with adapters already present finds them
// through the first enumeration, in the order they arrived, ten at most.
TEST(FirstEnumeration, AdaptersPresentAtLoadFillTheTable) {
  ASSERT_EQ(mkdir("other", 0700), 0);
  const std::string directory = (std::filesystem::current_path() / "other").string();
  plovixsim::Simulator other(directory);
  for (int n = 0; n <= MAX_DEVICES; ++n) {
    if (n == 2) other.PlugForeign();
    other.Plug("EN" + Serial(n).substr(2));
  }
  auto peer = core_test::Peer::Start(".", directory);
  ASSERT_NE(peer, nullptr);
  // The enumeration may still run when the first command comes.
  ASSERT_TRUE(WaitUntil([&] { return peer->Command("state 9") == "1"; }));
  for (int n = 0; n < MAX_DEVICES; ++n) {
    EXPECT_EQ(peer->Command("serial " + std::to_string(n)), "1 EN" + Serial(n).substr(2));
  }
  EXPECT_EQ(peer->Command("openby EN00000010"), "255");
  EXPECT_EQ(peer->Command("open"), "0");
  EXPECT_TRUE(other.IsOpen("EN00000000"));
  EXPECT_EQ(peer->Exit(), 0);
  other.Shutdown();
}

}  // namespace
