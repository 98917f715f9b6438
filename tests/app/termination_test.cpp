// plovixtool as its own process: SIGTERM and SIGINT end it as closing its
// window does, and the library unloads normally (its end line in the log).
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include "process.h"
#include "sim_fixture.h"

namespace {

// The program beside the tests in the build tree.
std::string ToolPath() {
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, length > 0 ? std::size_t(length) : 0);
  return path.substr(0, path.rfind('/')) + "/../app/plovixtool";
}

// True once the process has a handler installed for `signal`.
bool Catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

int EndLines() {
  std::ifstream log("plovix.log");
  std::string line;
  int count = 0;
  while (std::getline(log, line))
    count += line.find("-----------      End       -----------") != std::string::npos;
  return count;
}

TEST(Termination, SigtermAndSigintCloseTheWindowAndTheLibraryUnloads) {
  int ended = 0;
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    auto child = ChildProcess::Start({ToolPath()}, {"QT_QPA_PLATFORM=offscreen"}, true);
    ASSERT_NE(child, nullptr) << ToolPath();
    ASSERT_TRUE(WaitUntil([&] { return Catches(child->pid(), signal); }));
    child->Signal(signal);
    const std::optional<int> status = child->Wait(kWaitDeadline);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << child->ReadAll(std::chrono::seconds(1));
    EXPECT_EQ(EndLines(), ++ended);
  }
}

}  // namespace
