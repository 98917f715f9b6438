// Enumeration and device notices of the platform layer against simulated
// adapters plugged and unplugged in the test's device directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/posix_internal.h"
#include "platform_io_helpers.h"
#include "sim_fixture.h"

namespace {

// Checks the platform layer's listing of devices and its notices of arrival and removal against
// simulated adapters. The listing walks one snapshot by index until no item is left, asking for
// each path's size before fetching the path. For the notices, a thread creates a window whose
// procedure registers while it is being created and then stores what it receives in a list guarded
// by a mutex. The test thread waits for that window before it plugs anything, since arrivals
// before the registration could be missed, and ends the loop with a close message.
std::vector<std::string> ListInterfaces() {
  std::vector<std::string> paths;
  pf::InterfaceSet* set = pf::OpenInterfaceSet();
  if (set == nullptr) return paths;
  for (std::uint32_t i = 0; pf::EnumInterface(set, i); ++i) {
    std::uint32_t size = 0;
    // Asking for the size always counts as a failure with "insufficient buffer"; the size is
    // delivered all the same.
    EXPECT_FALSE(pf::InterfaceDetailSize(set, i, &size));
    EXPECT_EQ(pf::LastError(), plovix_driver::kErrorInsufficientBuffer);
    std::string path(size, '\0');
    EXPECT_TRUE(pf::InterfaceDetail(set, i, path.data(), size));
    // The size includes the terminating NUL, which a std::string must not keep as part of its
    // text.
    path.resize(size - 1);
    paths.push_back(path);
  }
  // The loop ends on any failure, so the error code has to confirm that it was the end of the
  // list.
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorNoMoreItems);
  pf::CloseInterfaceSet(set);
  return paths;
}

using Enumeration = SimFixture;

TEST_F(Enumeration, ListsNodesInPlugOrderAndNothingElse) {
  // The serials are plugged out of alphabetical order, so a listing sorted by name would fail.
  sim.Plug("CCCCCCCCCC");
  sim.Plug("AAAAAAAAAA");
  const std::string foreign = sim.PlugForeign();
  sim.Plug("BBBBBBBBBB");
  // Neither dot-files nor other files are device interfaces.
  const std::string dir = DeviceDirectory();
  for (const char* name : {"/.hidden", "/plain-file"}) {
    const int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  EXPECT_EQ(ListInterfaces(),
            (std::vector<std::string>{NodePath("CCCCCCCCCC"), NodePath("AAAAAAAAAA"), foreign,
                                      NodePath("BBBBBBBBBB")}));
  // The serial goes into the path unchanged, with its letter case, dash and underscore.
  EXPECT_EQ(NodePath("AB-_cd0123"),
            "\\\\?\\usb#vid_f134&pid_8001#AB-_cd0123#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  sim.Unplug("AAAAAAAAAA");
  sim.Plug("AAAAAAAAAA");  // plugged again: now the last
  EXPECT_EQ(ListInterfaces(),
            (std::vector<std::string>{NodePath("CCCCCCCCCC"), foreign, NodePath("BBBBBBBBBB"),
                                      NodePath("AAAAAAAAAA")}));
}

TEST_F(Enumeration, DetailNeedsRoomForThePathAndItsNul) {
  sim.Plug("ABCDEF0123");
  pf::InterfaceSet* set = pf::OpenInterfaceSet();
  ASSERT_NE(set, nullptr);
  const std::string path = NodePath("ABCDEF0123");
  std::uint32_t size = 0;
  EXPECT_FALSE(pf::InterfaceDetailSize(set, 0, &size));
  EXPECT_EQ(size, path.size() + 1);
  // Exactly one byte short: the characters would fit, but not the NUL behind them.
  std::string buffer(path.size(), 'x');
  EXPECT_FALSE(pf::InterfaceDetail(set, 0, buffer.data(), static_cast<std::uint32_t>(path.size())));
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorInsufficientBuffer);
  // The set holds one item, so index 1 is already past its end.
  EXPECT_FALSE(pf::InterfaceDetailSize(set, 1, &size));
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorNoMoreItems);
  // A snapshot: a later plug does not change it.
  sim.Plug("ABCDEF4567");
  EXPECT_FALSE(pf::EnumInterface(set, 1));
  pf::CloseInterfaceSet(set);
}

// What the hidden window of the test saw, in order.
struct Notice {
  std::uintptr_t event;
  std::string name;
  // Lets the whole list be compared with the expected one, order included.
  bool operator==(const Notice&) const = default;
};

// The window's thread adds to the list while the test thread reads it, so both take this lock.
std::mutex noticesMutex;
std::vector<Notice> notices;
std::atomic<bool> createdInside{false};
std::atomic<pf::Window> creating{pf::kNoWindow};

std::intptr_t RecordingProc(pf::Window window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  if (message == pf::kWmCreate) {
    createdInside = creating == pf::kNoWindow;  // CreateWindow has not returned yet
    // Registering here means that the window already receives notices when CreateWindow returns.
    EXPECT_TRUE(pf::RegisterDeviceNotification(window, pf::kGuidDevInterfaceUsbDevice));
    return 0;
  }
  if (message == pf::kWmDeviceChange) {
    const auto* record = reinterpret_cast<const pf::BroadcastDeviceInterface*>(lParam);
    EXPECT_EQ(record->header.deviceType, pf::kDbtDevtypDeviceInterface);
    EXPECT_EQ(record->classGuid.data1, pf::kGuidDevInterfaceUsbDevice.data1);
    std::lock_guard<std::mutex> lock(noticesMutex);
    // The path is copied into the notice, so the list does not depend on the record after this
    // call.
    notices.push_back(Notice{wParam, record->name});
    return 0;
  }
  if (message == pf::kWmClose) {
    // Makes GetMessage return false, which ends the loop of the window's thread.
    pf::PostQuitMessage(0);
    return 0;
  }
  return pf::DefWindowProc(window, message, wParam, lParam);
}

using Notices = SimFixture;

TEST_F(Notices, ArrivalsAndRemovalsComeInOrderWithTheirPaths) {
  ASSERT_TRUE(pf::RegisterWindowClass("NoticeTest", RecordingProc));
  // A class name can be registered only once; the second attempt is refused.
  EXPECT_FALSE(pf::RegisterWindowClass("NoticeTest", RecordingProc));
  std::atomic<pf::Window> window{pf::kNoWindow};
  std::atomic<bool> loopEnded{false};
  std::thread loop([&] {
    const pf::Window created = pf::CreateWindow("NoticeTest", "test");
    // Set only after CreateWindow has returned, so the procedure still finds no window here if the
    // create message comes from inside that call.
    creating = created;
    window = created;
    pf::Message message;
    while (pf::GetMessage(&message)) pf::DispatchMessage(message);
    loopEnded = true;
  });
  ASSERT_TRUE(WaitUntil([&] { return window != pf::kNoWindow; }));
  EXPECT_TRUE(createdInside);

  sim.Plug("ABCDEF0123");
  sim.Plug("ABCDEF4567");
  const std::string foreign = sim.PlugForeign();
  sim.Unplug("ABCDEF0123");
  sim.UnplugForeign();
  const std::vector<Notice> expected{
      {pf::kDbtDeviceArrival, NodePath("ABCDEF0123")},
      {pf::kDbtDeviceArrival, NodePath("ABCDEF4567")},
      {pf::kDbtDeviceArrival, foreign},
      {pf::kDbtDeviceRemoveComplete, NodePath("ABCDEF0123")},
      {pf::kDbtDeviceRemoveComplete, foreign},
  };
  // The wait accepts more notices than expected, so that a surplus one shows up in the comparison
  // that follows.
  EXPECT_TRUE(WaitUntil([&] {
    std::lock_guard<std::mutex> lock(noticesMutex);
    return notices.size() >= expected.size();
  }));
  {
    std::lock_guard<std::mutex> lock(noticesMutex);
    EXPECT_EQ(notices, expected);
  }
  // The window's own thread ends its loop; messages posted to it reach it.
  ASSERT_TRUE(quarnel::platform::posix::PostWindowMessage(window, pf::kWmClose, 0, 0, nullptr));
  ASSERT_TRUE(WaitUntil([&] { return loopEnded.load(); }));
  loop.join();
}

}  // namespace
