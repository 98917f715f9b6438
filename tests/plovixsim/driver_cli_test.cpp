// The plovixsim program: serving adapters, and acting on the running
// instance from another "shell" (a second plovixsim process).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver_wire_client.h"
#include "plovix_driver/status.h"
#include "process.h"
#include "sim_fixture.h"

namespace {

namespace pf = quarnel::platform;

// $PLOVIXSIM, else the program of the same build tree as this test.
std::string Program() {
  if (const char* path = std::getenv("PLOVIXSIM"); path && path[0] != '\0') return path;
  char self[4096] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string tree = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
  tree = tree.substr(0, tree.rfind('/'));  // <build>/tests
  return tree.substr(0, tree.rfind('/')) + "/plovixsim/plovixsim";
}

std::string Dir() { return std::getenv("QUARNEL_DEVICE_DIR"); }

bool NodeExists(const std::string& name) {
  struct stat st {};
  return ::lstat((Dir() + "/" + name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

ProgramResult Shell(std::vector<std::string> args) {
  args.insert(args.begin(), Program());
  return RunProgram(args);
}

// A serving instance, stopped with SIGTERM at the end of the test.
class PlovixsimServed : public ::testing::Test {
 protected:
  void Serve(std::vector<std::string> args) {
    args.insert(args.begin(), Program());
    server = ChildProcess::Start(args, {}, true);
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->WaitForLine("plovixsim: serving", kWaitDeadline));
  }
  void TearDown() override {
    if (!server) return;
    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(kWaitDeadline), 0);
  }
  std::unique_ptr<ChildProcess> server;
};

TEST(PlovixsimCli, InvalidSerialsAreRefused) {
  for (const char* bad : {"SHORT", "ABCDEFGHIJK", "ABCDEF012*", "ABCDEF0123:fast"}) {
    const ProgramResult result = Shell({bad});
    EXPECT_EQ(result.status, 2) << bad;
    EXPECT_NE(result.output.find("plovixsim: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(bad), std::string::npos) << result.output;
  }
  EXPECT_EQ(Shell({"--bogus"}).status, 2);
}

TEST(PlovixsimCli, CommandsWithoutARunningInstanceFail) {
  const ProgramResult result = Shell({"plug", "ABCDEF0123"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("no running plovixsim serves " + Dir()), std::string::npos)
      << result.output;
}

TEST(PlovixsimCli, HelpDocumentsTheCommands) {
  const ProgramResult result = Shell({"--help"});
  EXPECT_EQ(result.status, 0);
  for (const char* word : {"--dir", "--run", "plug", "unplug", "foreign", "fault", "do SERIAL",
                           "wrong-module", "eeprom"}) {
    EXPECT_NE(result.output.find(word), std::string::npos) << word;
  }
}

TEST_F(PlovixsimServed, PlugAndUnplugFromAnotherShell) {
  Serve({"ABCDEF0123", "ABCDEF4567:upgrade"});
  const std::string first = plovixsim::Simulator::NodeName("ABCDEF0123");
  const std::string second = plovixsim::Simulator::NodeName("QWERTY0001");
  EXPECT_TRUE(NodeExists(first));
  EXPECT_TRUE(NodeExists(plovixsim::Simulator::NodeName("ABCDEF4567")));

  EXPECT_EQ(Shell({"plug", "QWERTY0001"}).status, 0);
  EXPECT_TRUE(NodeExists(second));
  EXPECT_EQ(Shell({"plug", "QWERTY0001"}).status, 1);  // already plugged
  EXPECT_EQ(Shell({"plug", "QWERTY"}).status, 2);
  EXPECT_EQ(Shell({"unplug", "ABCDEF0123"}).status, 0);
  EXPECT_FALSE(NodeExists(first));
  const ProgramResult unknown = Shell({"unplug", "ABCDEF0123"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.output.find("no adapter ABCDEF0123"), std::string::npos) << unknown.output;
  EXPECT_EQ(Shell({"foreign"}).status, 0);
  EXPECT_TRUE(
      NodeExists(plovixsim::Simulator::NodeName("FOREIGN001").replace(8, 17, "vid_046d&pid_c52b")));

  // Another instance on the same directory is refused.
  EXPECT_EQ(Shell({"ZZZZZZZZZZ"}).status, 1);
}

TEST_F(PlovixsimServed, FaultsAndFirmwareCommandsReachTheAdapter) {
  Serve({"--run", "ABCDEF0123 show", "ABCDEF0123"});
  EXPECT_EQ(Shell({"fault", "ABCDEF0123", "i2c", "late", "2", "100"}).status, 0);
  EXPECT_EQ(Shell({"fault", "ABCDEF0123", "0x82", "short", "persistent"}).status, 0);
  EXPECT_EQ(Shell({"fault", "ABCDEF0123", "i2c", "sideways"}).status, 2);
  EXPECT_EQ(Shell({"fault", "ABCDEF0123", "nomodule", "short"}).status, 2);
  EXPECT_EQ(Shell({"fault", "NOSUCH0000", "i2c", "short"}).status, 1);
  EXPECT_EQ(Shell({"do", "ABCDEF0123", "show"}).status, 0);
  EXPECT_EQ(Shell({"do", "ABCDEF0123", "no-such-command"}).status, 1);
  EXPECT_EQ(Shell({"do", "NOSUCH0000", "show"}).status, 1);

  // The adapter in the serving process answers through its node.
  WireClient client(Dir(), plovixsim::Simulator::NodeName("ABCDEF0123"));
  ASSERT_EQ(client.Open(), pf::kErrorSuccess);
  WireClient second(Dir(), plovixsim::Simulator::NodeName("ABCDEF0123"));
  EXPECT_EQ(second.Open(), pf::kErrorAccessDenied);
}

TEST(PlovixsimCli, FailingRunCommandStopsTheStart) {
  const ProgramResult result = Shell({"--run", "ABCDEF0123 no-such-command", "ABCDEF0123"});
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_FALSE(NodeExists(plovixsim::Simulator::NodeName("ABCDEF0123")));
}

}  // namespace
