// The plovixsim program: serving adapters, and acting on the running
// instance from another "shell" (a second plovixsim process).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver_wire_client.h"
#include "plovix_driver/status.h"
#include "process.h"
#include "sim_fixture.h"

namespace {

// $PLOVIXSIM, else the program of the same build tree as this test.
std::string Program() {
  // A variable that is set but empty counts as not set.
  if (const char* path = std::getenv("PLOVIXSIM"); path && path[0] != '\0') return path;
  char self[4096] = {};
  // readlink writes no terminating zero, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string tree = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
  // Two cuts at the last slash lead from /b/tests/cli_test to /b/tests and then to /b, which gives
  // /b/plovixsim/plovixsim.
  tree = tree.substr(0, tree.rfind('/'));  // <build>/tests
  return tree.substr(0, tree.rfind('/')) + "/plovixsim/plovixsim";
}

// The variable must be set before the call, because a std::string cannot be built from a null
// pointer.
std::string Dir() { return std::getenv("QUARNEL_DEVICE_DIR"); }

// Uses lstat, so a symbolic link to a socket does not count as a node. Whatever makes lstat fail
// reads as "no node".
bool NodeExists(const std::string& name) {
  struct stat st {};
  return ::lstat((Dir() + "/" + name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Runs the program as a second process and returns its exit status and output. The arguments are
// taken by value because the program's path is put in front of them.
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
    // Without this wait a command sent by Shell could arrive before the instance is ready and fail
    // with "no running plovixsim".
    ASSERT_TRUE(server->WaitForLine("plovixsim: serving", kWaitDeadline));
  }
  void TearDown() override {
    // The pointer is empty when the test did not get as far as starting a server.
    if (!server) return;
    server->Signal(SIGTERM);
    // Each served test thereby also checks that SIGTERM ends the instance in time and with status
    // 0.
    EXPECT_EQ(server->Wait(kWaitDeadline), 0);
  }
  std::unique_ptr<ChildProcess> server;
};

TEST(PlovixsimCli, InvalidSerialsAreRefused) {
  // The four cases are a serial that is too short, one of eleven characters, one with a character
  // that is not allowed, and a good serial with an unknown word after the colon.
  for (const char* bad : {"SHORT", "ABCDEFGHIJK", "ABCDEF012*", "ABCDEF0123:fast"}) {
    const ProgramResult result = Shell({bad});
    EXPECT_EQ(result.status, 2) << bad;
    EXPECT_NE(result.output.find("plovixsim: "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(bad), std::string::npos) << result.output;
  }
  EXPECT_EQ(Shell({"--bogus"}).status, 2);
}

TEST(PlovixsimCli, CommandsWithoutARunningInstanceFail) {
  // The command itself is well formed, so the status is 1 for a failure and not 2 for bad
  // arguments.
  const ProgramResult result = Shell({"plug", "ABCDEF0123"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("no running plovixsim serves " + Dir()), std::string::npos)
      << result.output;
}

TEST(PlovixsimCli, HelpDocumentsTheCommands) {
  const ProgramResult result = Shell({"--help"});
  EXPECT_EQ(result.status, 0);
  // "do" is looked for together with SERIAL, since the two letters alone could turn up inside
  // another word.
  for (const char* word : {"--dir", "--run", "plug", "unplug", "foreign", "fault", "do SERIAL",
                           "wrong-module", "eeprom"}) {
    EXPECT_NE(result.output.find(word), std::string::npos) << word;
  }
}

// The usage block of the README's section on the simulator's command line:
// the indented block that starts with "usage:", without its indent.
std::string ReadmeUsage() {
  std::ifstream readme(PLOVIX_README);
  constexpr std::string_view kIndent = "    ";
  bool inSection = false;
  bool inBlock = false;
  std::string block;
  for (std::string line; std::getline(readme, line);) {
    // A heading of the second level opens or ends the section. One that starts with "###" does not
    // match "## " and leaves the state as it is.
    if (line.rfind("## ", 0) == 0) inSection = line == "## The simulator's command line";
    // This check comes before the line is added, so substr below always has four characters to
    // remove. An empty line ends the block too, so a blank line inside the usage text must carry
    // the indent in the README.
    if (inBlock && line.rfind(kIndent, 0) != 0) break;
    inBlock = inBlock || (inSection && line == std::string(kIndent) + "usage:");
    if (inBlock) block += line.substr(kIndent.size()) + "\n";
  }
  return block;
}

TEST(PlovixsimCli, TheReadmeShowsTheHelpAsItIs) {
  const std::string readme = ReadmeUsage();
  ASSERT_FALSE(readme.empty()) << "no usage block in " << PLOVIX_README;
  const ProgramResult result = Shell({"--help"});
  EXPECT_EQ(result.status, 0);
  // The whole text is compared, so a change to the help needs the same change in the README.
  EXPECT_EQ(result.output, readme);
}

TEST_F(PlovixsimServed, PlugAndUnplugFromAnotherShell) {
  // The word after the colon is an option of the adapter and not part of its serial: the node is
  // looked up below without it.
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
  // The name of the foreign node differs from an adapter's only in its vendor and product part.
  // The new text has 17 characters, just as many as it replaces from position 8, so the rest of
  // the name keeps its place.
  EXPECT_TRUE(
      NodeExists(plovixsim::Simulator::NodeName("FOREIGN001").replace(8, 17, "vid_046d&pid_c52b")));

  // Another instance on the same directory is refused.
  EXPECT_EQ(Shell({"ZZZZZZZZZZ"}).status, 1);
}

TEST_F(PlovixsimServed, FaultsAndFirmwareCommandsReachTheAdapter) {
  // The text after --run is a serial followed by a command for that adapter, carried out at the
  // start.
  Serve({"--run", "ABCDEF0123 show", "ABCDEF0123"});
  EXPECT_EQ(Shell({"fault", "ABCDEF0123", "i2c", "late", "2", "100"}).status, 0);
  EXPECT_EQ(Shell({"fault", "ABCDEF0123", "0x82", "short", "persistent"}).status, 0);
  // An unknown fault or module is a bad argument and gives 2. A well-formed command for a serial
  // that is not plugged gives 1.
  EXPECT_EQ(Shell({"fault", "ABCDEF0123", "i2c", "sideways"}).status, 2);
  EXPECT_EQ(Shell({"fault", "ABCDEF0123", "nomodule", "short"}).status, 2);
  EXPECT_EQ(Shell({"fault", "NOSUCH0000", "i2c", "short"}).status, 1);
  EXPECT_EQ(Shell({"do", "ABCDEF0123", "show"}).status, 0);
  EXPECT_EQ(Shell({"do", "ABCDEF0123", "no-such-command"}).status, 2);
  EXPECT_EQ(Shell({"do", "NOSUCH0000", "show"}).status, 1);

  // The adapter in the serving process answers through its node.
  WireClient client(Dir(), plovixsim::Simulator::NodeName("ABCDEF0123"));
  ASSERT_EQ(client.Open(), plovix_driver::kErrorSuccess);
  // The first client must still be open here, because its hold on the adapter is what gets the
  // second one refused.
  WireClient second(Dir(), plovixsim::Simulator::NodeName("ABCDEF0123"));
  EXPECT_EQ(second.Open(), plovix_driver::kErrorAccessDenied);
}

TEST(PlovixsimCli, FailingRunCommandStopsTheStart) {
  const ProgramResult result = Shell({"--run", "ABCDEF0123 no-such-command", "ABCDEF0123"});
  EXPECT_EQ(result.status, 2) << result.output;
  // The start must also leave no node behind, or the directory would show an adapter that nobody
  // serves.
  EXPECT_FALSE(NodeExists(plovixsim::Simulator::NodeName("ABCDEF0123")));
}

// Each refusal is one line with the program's name once; bad arguments
// exit with 2 wherever they are given, failures with 1.
struct StatusCase {
  std::vector<std::string> args;
  int status;
  // The message without the program's name and the line end, which ExpectStatuses adds. The text
  // is not owned and must live until that call returns.
  const char* says;
};

void ExpectStatuses(const std::vector<StatusCase>& cases) {
  for (const StatusCase& c : cases) {
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    SCOPED_TRACE(line);
    const ProgramResult result = Shell(c.args);
    EXPECT_EQ(result.status, c.status) << result.output;
    // Comparing the whole output, rather than searching in it, is what catches a second line or a
    // repeated program name.
    EXPECT_EQ(result.output, std::string("plovixsim: ") + c.says + "\n");
  }
}

TEST(PlovixsimCli, ExitStatusesAtTheStart) {
  // A command that cannot be understood gives 2, such as a --run with a serial and no command. One
  // that is well formed but finds no such adapter or slave gives 1.
  ExpectStatuses({
      {{"ABCDEF0123", "ABCDEF0123"}, 2, "adapter ABCDEF0123 is already plugged"},
      {{"--run", "ABCDEF0123 verbose loud", "ABCDEF0123"}, 2, "usage: verbose on|off"},
      {{"--run", "ABCDEF0123 eeprom 24C99 A0", "ABCDEF0123"}, 2, "usage: eeprom TYPE ADDR"},
      {{"--run", "ABCDEF0123", "ABCDEF0123"}, 2, "bad --run \"ABCDEF0123\""},
      {{"--run", "ZZZZZZZZZZ show", "ABCDEF0123"}, 1, "no adapter ZZZZZZZZZZ is plugged"},
      {{"--run", "ABCDEF0123 detach A0", "ABCDEF0123"}, 1, "no I2C slave at A0"},
  });
}

TEST_F(PlovixsimServed, ExitStatusesOfCommands) {
  Serve({"ABCDEF0123"});
  // "load flash" lacks its file and is a usage error. With a file named, the same command fails
  // with 1 because this adapter has no flash, and the test need not create x.bin for that.
  ExpectStatuses({
      {{"do", "ABCDEF0123"}, 2, "usage: do SERIAL COMMAND ARGS..."},
      {{"do", "ABCDEF0123", "verbose", "loud"}, 2, "usage: verbose on|off"},
      {{"do", "ABCDEF0123", "pins", "1FF"}, 2, "usage: pins LEVELS_HEX"},
      {{"do", "ABCDEF0123", "load", "flash"}, 2, "usage: load eeprom ADDR FILE | load flash FILE"},
      {{"do", "ABCDEF0123", "load", "flash", "x.bin"}, 1, "no flash attached"},
      {{"do", "NOSUCH0000", "show"}, 1, "no adapter NOSUCH0000 is plugged"},
      {{"unplug"}, 2, "bad command \"unplug\" (see plovixsim --help)"},
  });
}

// A load of a file that never ends or never opens is refused at once, and
// the instance goes on serving.
TEST_F(PlovixsimServed, LoadRefusalsKeepTheInstanceServing) {
  // The demo command is needed so that the flash load gets as far as the file, and is not refused
  // with "no flash attached".
  Serve({"--run", "ABCDEF0123 demo", "ABCDEF0123"});
  const std::string fifo = Dir() + "/../loaded.fifo";
  // Nobody opens this FIFO for writing, so an ordinary blocking open for reading would hang the
  // instance. /dev/zero opens at once but has no end.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The message built from the FIFO's path is a temporary. It lives until the end of this whole
  // statement, so the pointer taken from it stays valid during the call. Moving the cases into a
  // variable of their own would leave it dangling.
  ExpectStatuses({
      {{"do", "ABCDEF0123", "load", "flash", fifo},
       1,
       ("cannot load " + fifo + ": not a regular file").c_str()},
      {{"do", "ABCDEF0123", "load", "eeprom", "A0", "/dev/zero"},
       1,
       "cannot load /dev/zero: not a regular file"},
  });
  // An answer here shows that the instance neither died nor got stuck on the two loads.
  EXPECT_EQ(Shell({"do", "ABCDEF0123", "show"}).status, 0);
}

}  // namespace
