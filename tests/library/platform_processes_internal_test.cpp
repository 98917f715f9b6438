// What the platform layer shares between processes: the exclusive open of
// an adapter and the device table. The second process is this test program
// started again in a peer role (PLATFORM_PEER), driven line by line:
//
//   role   command    answer
//   open   (start)    "opened" or "refused <error>"; then "close" -> "closed"
//   table  (start)    "value <counter> <inits>"; "add" -> the same after +1;
//                     "exit" -> unmaps, "bye"; "crash" -> dies without unmapping
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform_io_helpers.h"
#include "plovix_driver/device_nodes.h"
#include "process.h"
#include "sim_fixture.h"

namespace {

constexpr const char* kSerial = "ABCDEF0123";

struct Table {
  std::uint32_t counter;
  std::uint32_t inits;  // set by the init that created this table
};

void InitTable(void* memory) { *static_cast<Table*>(memory) = Table{0, 1}; }

std::string Describe(const Table* table) {
  return "value " + std::to_string(table->counter) + " " + std::to_string(table->inits);
}

void Say(const std::string& line) { std::cout << line << std::endl; }

int RunPeer(const std::string& role) {
  std::string line;
  if (role == "open") {
    const pf::Handle handle = pf::CreateFile(UpperPath(kSerial).c_str());
    Say(handle == pf::kInvalidHandle ? "refused " + std::to_string(pf::LastError()) : "opened");
    while (std::getline(std::cin, line)) {
      if (line == "close") {
        pf::CloseHandle(handle);
        Say("closed");
      }
    }
    return 0;
  }
  if (role == "table") {
    auto* table = static_cast<Table*>(pf::MapSharedTable(sizeof(Table), InitTable));
    if (table == nullptr) {
      Say("no table");
      return 1;
    }
    Say(Describe(table));
    while (std::getline(std::cin, line)) {
      if (line == "add") {
        ++table->counter;
        Say(Describe(table));
      } else if (line == "crash") {
        std::_Exit(3);
      } else if (line == "exit") {
        pf::UnmapSharedTable();
        Say("bye");
        return 0;
      }
    }
  }
  return 2;
}

// The peer role runs instead of the tests when the program is started as a peer.
const int peerHook = [] {
  if (const char* role = std::getenv("PLATFORM_PEER")) std::exit(RunPeer(role));
  return 0;
}();

std::unique_ptr<ChildProcess> StartPeer(const std::string& role) {
  return ChildProcess::Start({"/proc/self/exe"}, {"PLATFORM_PEER=" + role});
}

const std::string* Line(ChildProcess& peer, const std::string& command = {}) {
  static std::string last;
  if (!command.empty()) peer.WriteLine(command);
  last = peer.ReadLine(kWaitDeadline).value_or("(nothing)");
  return &last;
}

using CrossProcess = SimFixture;

TEST_F(CrossProcess, AnAdapterOpenInOneProcessIsRefusedInAnother) {
  sim.Plug(kSerial);
  auto peer = StartPeer("open");
  ASSERT_TRUE(peer);
  ASSERT_EQ(*Line(*peer), "opened");
  EXPECT_EQ(pf::CreateFile(UpperPath(kSerial).c_str()), pf::kInvalidHandle);
  EXPECT_EQ(pf::LastError(), plovix_driver::kErrorAccessDenied);

  ASSERT_EQ(*Line(*peer, "close"), "closed");
  ASSERT_TRUE(WaitUntil([&] { return !sim.IsOpen(kSerial); }));
  const pf::Handle handle = pf::CreateFile(UpperPath(kSerial).c_str());
  ASSERT_NE(handle, pf::kInvalidHandle);
  auto second = StartPeer("open");
  ASSERT_TRUE(second);
  EXPECT_EQ(*Line(*second), "refused " + std::to_string(plovix_driver::kErrorAccessDenied));
  pf::CloseHandle(handle);
}

TEST_F(CrossProcess, TableIsSharedAndStartsAfreshAfterTheLastUserLeaves) {
  auto* table = static_cast<Table*>(pf::MapSharedTable(sizeof(Table), InitTable));
  ASSERT_NE(table, nullptr);
  table->counter = 5;
  const std::string path = DeviceDirectory() + "/.quarnel-table";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto peer = StartPeer("table");
  ASSERT_TRUE(peer);
  EXPECT_EQ(*Line(*peer), "value 5 1");  // joined, not initialised again
  EXPECT_EQ(*Line(*peer, "add"), "value 6 1");
  EXPECT_EQ(table->counter, 6u);

  pf::UnmapSharedTable();  // not the last user: the table stays
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(*Line(*peer, "exit"), "bye");
  peer->Wait(kWaitDeadline);
  EXPECT_NE(::stat(path.c_str(), &st), 0);  // the last user removed it

  auto fresh = StartPeer("table");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*Line(*fresh), "value 0 1");
}

TEST_F(CrossProcess, TableOfACrashedLoneUserStartsAfresh) {
  auto peer = StartPeer("table");
  ASSERT_TRUE(peer);
  ASSERT_EQ(*Line(*peer), "value 0 1");
  ASSERT_EQ(*Line(*peer, "add"), "value 1 1");
  peer->WriteLine("crash");
  ASSERT_TRUE(peer->Wait(kWaitDeadline));

  auto* table = static_cast<Table*>(pf::MapSharedTable(sizeof(Table), InitTable));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->counter, 0u);
  pf::UnmapSharedTable();
}

// The default device directory is private to the user; one that is not is refused.
TEST(DeviceDirectoryRule, DefaultIsCreatedPrivateAndRefusedWhenNotOurs) {
  char base[] = "/tmp/plovix-dirs.XXXXXX";
  ASSERT_NE(::mkdtemp(base), nullptr);
  const std::string root = base;
  ::unsetenv(plovix_driver::kDeviceDirEnv);

  ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  std::string error;
  EXPECT_EQ(plovix_driver::ResolveDeviceDirectory(&error), root + "/quarnel") << error;
  struct stat st {};
  ASSERT_EQ(::lstat((root + "/quarnel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const std::string other = root + "/other";
  ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((other + "/real").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((other + "/real").c_str(), (other + "/quarnel").c_str()), 0);
  ::setenv("XDG_RUNTIME_DIR", other.c_str(), 1);
  EXPECT_EQ(plovix_driver::ResolveDeviceDirectory(&error), "");
  EXPECT_NE(error.find("refusing"), std::string::npos) << error;

  // A relative runtime directory is not trusted: the /tmp rule applies.
  ::setenv("XDG_RUNTIME_DIR", "relative", 1);
  EXPECT_EQ(plovix_driver::ResolveDeviceDirectory(&error),
            "/tmp/quarnel-" + std::to_string(::getuid()));
  ASSERT_EQ(std::system(("rm -rf " + root).c_str()), 0);
}

}  // namespace
