// What a process that loads and unloads the library leaves in "plovix.log":
// peers run in a directory of their own, so only their lines are there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "library/core_support.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));  // a line without CR LF fails every comparison
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

const char* DeviceDir() { return std::getenv("QUARNEL_DEVICE_DIR"); }

// The eight lines of one load and unload with the trace never switched on.
void ExpectQuietBlock(const std::vector<std::string>& lines, std::size_t from) {
  ASSERT_GE(lines.size(), from + 8);
  EXPECT_EQ(lines[from + 0], "BUILD_VERSION: PLOVIX_DLL_M00.10");
  EXPECT_TRUE(std::regex_match(lines[from + 1],
                               std::regex("BUILD_DATE: [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}")))
      << lines[from + 1];
  EXPECT_TRUE(
      std::regex_match(lines[from + 2], std::regex("BUILD_TIME: [0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << lines[from + 2];
  EXPECT_EQ(lines[from + 3], "Dll_Process_Attach++");
  EXPECT_EQ(lines[from + 4], "Dll_Process_Attach--");
  EXPECT_EQ(lines[from + 5], "Dll_Process_Detach++");
  EXPECT_EQ(lines[from + 6], "Dll_Process_Detach--");
  EXPECT_EQ(lines[from + 7], "-----------      End       -----------");
}

TEST(Lifecycle, AQuietProcessAppendsEightLinesPerRun) {
  ASSERT_EQ(mkdir("peer", 0700), 0);
  for (int run = 0; run < 2; ++run) {
    auto peer = core_test::Peer::Start("peer", DeviceDir());
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->Command("state 0"), "0");  // an export traced with the switch off
    EXPECT_EQ(peer->Exit(), 0);
  }
  const auto lines = Lines(FileText("peer/plovix.log"));
  EXPECT_EQ(lines.size(), 16u);
  ExpectQuietBlock(lines, 0);
  ExpectQuietBlock(lines, 8);
}

TEST(Lifecycle, TheSwitchGatesEverythingButTheFixedLines) {
  ASSERT_EQ(mkdir("peer", 0700), 0);
  auto peer = core_test::Peer::Start("peer", DeviceDir());
  ASSERT_NE(peer, nullptr);
  ASSERT_TRUE(peer->WaitIdle());
  EXPECT_EQ(peer->Command("log 1"), "ok");  // writes only the exit line
  EXPECT_EQ(peer->Command("state 10"), "0");
  EXPECT_EQ(peer->Command("log 0"), "ok");  // writes only the entry line
  EXPECT_EQ(peer->Command("state 12"), "0");
  EXPECT_EQ(peer->Exit(), 0);
  const auto lines = Lines(FileText("peer/plovix.log"));
  const std::vector<std::string> traced = {
      "TAQIO_SetUSBNotify--",
      "Plovix[10] TAQIO_GetSerialNo++",
      "Plovix[10] TAQIO_GetSerialNo--",
      "TAQIO_SetUSBNotify++",
  };
  ASSERT_EQ(lines.size(), 8u + traced.size()) << FileText("peer/plovix.log");
  for (std::size_t i = 0; i < traced.size(); ++i) EXPECT_EQ(lines[5 + i], traced[i]);
  EXPECT_EQ(lines[5 + traced.size()], "Dll_Process_Detach++");
}

TEST(Lifecycle, ALogThatCannotBeOpenedLeavesTheLibraryWorking) {
  ASSERT_EQ(mkdir("peer", 0700), 0);
  ASSERT_EQ(mkdir("peer/plovix.log", 0700), 0);
  auto peer = core_test::Peer::Start("peer", DeviceDir());
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->Command("log 1"), "ok");
  EXPECT_EQ(peer->Command("open"), "255");
  EXPECT_EQ(peer->Command("close 3"), "1");
  EXPECT_EQ(peer->Command("serial 3"), "1 ----------");
  EXPECT_EQ(peer->Exit(), 0);
}

}  // namespace
