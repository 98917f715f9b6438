// The device table's exports on the real library, with adapters of the
// simulator that reach the table through the hot-plug monitor, and a peer
// process for a second owner.
#include <gtest/gtest.h>
#include <quarnel.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "library/core_support.h"

namespace {

using core_test::Event;
using core_test::EventLog;
using core_test::Events;

class TableTest : public SimFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core_test::WaitForWatch(getpid(), DeviceDirectory()));
    TAQIO_SetUSBNotify(0, EventLog::Callback);
  }

  // Plugs an adapter and waits until this process's callback has seen it.
  int Plug(const std::string& serial) {
    const std::size_t before = EventLog::Instance().WaitFor(0).size();
    sim.Plug(serial);
    const Events events = EventLog::Instance().WaitFor(before + 1);
    if (events.size() <= before || events.back().second != USB_PLUGGED) return -1;
    return events.back().first;
  }

  void Unplug(const std::string& serial) {
    const std::size_t before = EventLog::Instance().WaitFor(0).size();
    ASSERT_TRUE(sim.Unplug(serial));
    ASSERT_GT(EventLog::Instance().WaitFor(before + 1).size(), before);
  }

  std::unique_ptr<core_test::Peer> StartPeer(const std::string& directory = ".") {
    auto peer = core_test::Peer::Start(directory, DeviceDirectory());
    EXPECT_NE(peer, nullptr);
    return peer;
  }
};

TEST_F(TableTest, AnEmptyTable) {
  EXPECT_EQ(TAQIO_GetMaxNumofDev(), MAX_DEVICES);
  EXPECT_EQ(TAQIO_OpenDevice(), NO_DEVICE);
  EXPECT_EQ(TAQIO_OpenDeviceByNumber("AD"), NO_DEVICE);

  char serial[12];
  std::memset(serial, 'x', sizeof serial);
  EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_NONE);  // writes only the NUL at 10
  EXPECT_EQ(std::string(serial, 10), "xxxxxxxxxx");
  EXPECT_EQ(serial[10], '\0');
  EXPECT_EQ(serial[11], 'x');

  std::memset(serial, 'x', sizeof serial);
  EXPECT_EQ(TAQIO_GetSerialNo(10, serial), DEV_NONE);  // touches nothing
  EXPECT_EQ(TAQIO_GetSerialNo(255, serial), DEV_NONE);
  EXPECT_EQ(std::string(serial, 12), "xxxxxxxxxxxx");

  EXPECT_EQ(TAQIO_GetDevicePath(0), nullptr);
  EXPECT_EQ(TAQIO_GetDevicePath(10), nullptr);
  EXPECT_TRUE(TAQIO_CloseDevice(10));
  EXPECT_TRUE(TAQIO_CloseDevice(255));
  EXPECT_TRUE(TAQIO_CloseDeviceByNumber("NOWHERE"));
  EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_NONE);
}

TEST_F(TableTest, OpensPresentAdaptersInSlotOrder) {
  ASSERT_EQ(Plug("AD00000001"), 0);
  ASSERT_EQ(Plug("ad00000002"), 1);

  EXPECT_EQ(TAQIO_OpenDevice(), 0);
  EXPECT_EQ(TAQIO_OpenDevice(), 1);  // the next present adapter, not the same again
  EXPECT_EQ(TAQIO_OpenDevice(), NO_DEVICE);
  EXPECT_TRUE(sim.IsOpen("AD00000001"));
  EXPECT_TRUE(sim.IsOpen("ad00000002"));

  char serial[SERIAL_NO_LEN + 1];
  EXPECT_EQ(TAQIO_GetSerialNo(1, serial), DEV_OPENED);
  EXPECT_STREQ(serial, "AD00000002");  // upper-cased
  std::string path = plovixsim::Simulator::NodeName("AD00000002");
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_STREQ(TAQIO_GetDevicePath(1), path.c_str());

  EXPECT_TRUE(TAQIO_CloseDevice(0));
  // The simulator learns of a close on its own time.
  EXPECT_TRUE(WaitUntil([&] { return !sim.IsOpen("AD00000001"); }));
  EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_EXIST_UNOPENED);
  EXPECT_STREQ(serial, "AD00000001");
  EXPECT_EQ(TAQIO_OpenDevice(), 0);
  EXPECT_TRUE(TAQIO_CloseDevice(0));
  EXPECT_TRUE(TAQIO_CloseDevice(1));
}

TEST_F(TableTest, OpenAndCloseByNumber) {
  ASSERT_EQ(Plug("AD00000001"), 0);
  ASSERT_EQ(Plug("AD00000002"), 1);

  EXPECT_EQ(TAQIO_OpenDeviceByNumber("ad00000002"), NO_DEVICE);  // stored paths are upper case
  EXPECT_EQ(TAQIO_OpenDeviceByNumber("AD00000002"), 1);
  EXPECT_EQ(TAQIO_OpenDeviceByNumber("AD00000002"), NO_DEVICE);  // already open
  EXPECT_EQ(TAQIO_OpenDeviceByNumber(""), 0);                    // an empty text is slot 0
  EXPECT_EQ(TAQIO_OpenDeviceByNumber("PID_8001"), NO_DEVICE);    // slot 0 matches, and is open

  EXPECT_TRUE(TAQIO_CloseDeviceByNumber("AD00000002"));
  EXPECT_TRUE(WaitUntil([&] { return !sim.IsOpen("AD00000002"); }));
  EXPECT_TRUE(TAQIO_CloseDeviceByNumber("AD00000002"));  // present, not open: nothing to do
  char serial[SERIAL_NO_LEN + 1];
  EXPECT_EQ(TAQIO_GetSerialNo(1, serial), DEV_EXIST_UNOPENED);
  // A missing text or buffer names nothing and is never read or written.
  EXPECT_EQ(TAQIO_OpenDeviceByNumber(nullptr), NO_DEVICE);
  EXPECT_TRUE(TAQIO_CloseDeviceByNumber(nullptr));
  EXPECT_EQ(TAQIO_GetSerialNo(1, nullptr), DEV_EXIST_UNOPENED);
  EXPECT_TRUE(TAQIO_CloseDeviceByNumber("VID_F134"));  // the first matching slot, 0
  EXPECT_TRUE(WaitUntil([&] { return !sim.IsOpen("AD00000001"); }));
}

TEST_F(TableTest, ANeverUsedSlotClosedIsPassedOverByOpen) {
  EXPECT_TRUE(TAQIO_CloseDevice(0));
  char serial[SERIAL_NO_LEN + 1];
  EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_EXIST_UNOPENED);
  EXPECT_STREQ(serial, "----------");  // an empty path has no "PID_8001"
  ASSERT_NE(TAQIO_GetDevicePath(0), nullptr);
  EXPECT_STREQ(TAQIO_GetDevicePath(0), "");

  ASSERT_EQ(Plug("AD00000001"), 1);  // the first DEV_NONE slot
  EXPECT_EQ(TAQIO_OpenDevice(), 1);  // slot 0 fails to open and is passed over
  EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_EXIST_UNOPENED);
  TAQIO_CloseDevice(1);
}

TEST_F(TableTest, ARemovedAdapterHasNoPathButKeepsItsSlot) {
  ASSERT_EQ(Plug("AD00000001"), 0);
  Unplug("AD00000001");
  EXPECT_EQ(TAQIO_GetDevicePath(0), nullptr);
  char serial[SERIAL_NO_LEN + 1];
  EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_NONE);
  // The path stays in the slot, so a lookup still finds it there.
  EXPECT_TRUE(TAQIO_CloseDeviceByNumber("AD00000001"));
  EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_NONE);
  EXPECT_EQ(TAQIO_OpenDeviceByNumber("AD00000001"), NO_DEVICE);
}

TEST_F(TableTest, AnotherProcessSeesTheTableButCannotOpenAnOpenAdapter) {
  ASSERT_EQ(Plug("AD00000001"), 0);
  ASSERT_EQ(Plug("AD00000002"), 1);
  auto peer = StartPeer();
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->Command("serial 1"), "1 AD00000002");

  ASSERT_EQ(TAQIO_OpenDevice(), 0);
  EXPECT_EQ(peer->Command("state 0"), "2");
  EXPECT_EQ(peer->Command("openby AD00000001"), "255");
  EXPECT_EQ(peer->Command("open"), "1");  // the first is held by this process
  EXPECT_EQ(peer->Command("open"), "255");
  char serial[SERIAL_NO_LEN + 1];
  EXPECT_EQ(TAQIO_GetSerialNo(1, serial), DEV_OPENED);
  EXPECT_EQ(peer->Exit(), 0);
  TAQIO_CloseDevice(0);
}

TEST_F(TableTest, AProcessThatDoesNotOwnTheHandleNeitherUsesNorClosesIt) {
  ASSERT_EQ(Plug("AD00000001"), 0);
  auto peer = StartPeer();
  ASSERT_NE(peer, nullptr);
  ASSERT_EQ(peer->Command("open"), "0");
  sim.ClearFrames("AD00000001");

  std::uint8_t mode = 0x55;
  EXPECT_FALSE(TAQIO_ResetDevice(0, MOD_GPIO));
  EXPECT_FALSE(TAQIO_GetWorkMode(0, &mode));
  EXPECT_EQ(mode, 0x55);
  EXPECT_TRUE(sim.Frames("AD00000001").empty());

  EXPECT_TRUE(TAQIO_CloseDevice(0));
  EXPECT_TRUE(TAQIO_CloseDeviceByNumber("AD00000001"));
  EXPECT_TRUE(sim.IsOpen("AD00000001"));
  char serial[SERIAL_NO_LEN + 1];
  EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_OPENED);

  // The owner's handle still works, and the owner closes it.
  EXPECT_EQ(peer->Command("workmode 0"), "1 2");
  EXPECT_EQ(peer->Command("reset 0 0x85"), "1");
  const auto frames = sim.Frames("AD00000001");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].bytes, (plovixsim::Bytes{0x85, 0x14}));
  EXPECT_EQ(peer->Command("close 0"), "1");
  EXPECT_TRUE(WaitUntil([&] { return !sim.IsOpen("AD00000001"); }));
  EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_EXIST_UNOPENED);
  EXPECT_EQ(TAQIO_OpenDevice(), 0);
  TAQIO_CloseDevice(0);
}

// The table still says DEV_OPENED after its holder ended without closing,
// but the adapter's exclusive open is free: either open export takes the
// slot over as this process's own, and a third process that tries next is
// refused as by any living holder.
TEST_F(TableTest, AnAdapterWhoseHolderEndedWithoutClosingOpensAgain) {
  struct EndCase {
    const char* name;
    bool kill;  // SIGKILL, else a normal end without a close
    std::uint8_t (*open)();
  };
  const EndCase cases[] = {
      {"killed, then TAQIO_OpenDevice", true, [] { return TAQIO_OpenDevice(); }},
      {"killed, then TAQIO_OpenDeviceByNumber", true,
       [] { return TAQIO_OpenDeviceByNumber("AD00000001"); }},
      {"exited, then TAQIO_OpenDevice", false, [] { return TAQIO_OpenDevice(); }},
      {"exited, then TAQIO_OpenDeviceByNumber", false,
       [] { return TAQIO_OpenDeviceByNumber("AD00000001"); }},
  };
  ASSERT_EQ(Plug("AD00000001"), 0);
  char serial[SERIAL_NO_LEN + 1];
  std::uint8_t mode = 0;
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto holder = StartPeer();
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(holder->Command("open"), "0");
    if (c.kill) {
      EXPECT_EQ(holder->Kill(), 128 + SIGKILL);
    } else {
      EXPECT_EQ(holder->Exit(), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return !sim.IsOpen("AD00000001"); }));
    EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_OPENED);

    EXPECT_EQ(c.open(), 0);
    EXPECT_TRUE(sim.IsOpen("AD00000001"));
    auto other = StartPeer();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Command("open"), "255");
    EXPECT_EQ(other->Command("openby AD00000001"), "255");
    EXPECT_EQ(other->Exit(), 0);
    EXPECT_TRUE(TAQIO_GetWorkMode(0, &mode));  // the handle in the slot is this process's

    EXPECT_TRUE(TAQIO_CloseDevice(0));
    EXPECT_TRUE(WaitUntil([&] { return !sim.IsOpen("AD00000001"); }));
    EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_EXIST_UNOPENED);
  }
}

// A holder that lives keeps its adapter: this process's opens are refused,
// the walk goes on to the next adapter, and the holder's handle still works.
TEST_F(TableTest, ALivingHolderKeepsItsAdapter) {
  ASSERT_EQ(Plug("AD00000001"), 0);
  ASSERT_EQ(Plug("AD00000002"), 1);
  auto holder = StartPeer();
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(holder->Command("open"), "0");

  EXPECT_EQ(TAQIO_OpenDeviceByNumber("AD00000001"), NO_DEVICE);
  EXPECT_EQ(TAQIO_OpenDevice(), 1);
  EXPECT_EQ(TAQIO_OpenDevice(), NO_DEVICE);
  EXPECT_EQ(holder->Command("workmode 0"), "1 2");
  EXPECT_EQ(holder->Command("close 0"), "1");
  EXPECT_TRUE(WaitUntil([&] { return !sim.IsOpen("AD00000001"); }));
  EXPECT_EQ(TAQIO_OpenDevice(), 0);
  TAQIO_CloseDevice(0);
  TAQIO_CloseDevice(1);
}

}  // namespace
