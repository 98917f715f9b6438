// The device table is shared only in a directory of this user's that
// nobody else can write, through a table and a lock that are regular files
// of this user's with no access for anybody else; anything else leaves the
// process on a table of its own, and the process says why.
//
// Each case runs MapSharedTable in a forked child, which resolves the
// device directory afresh. Run as root, the cases of another owner use a
// real second user (files made by a child that switched to it, or chown).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plovix_driver/device_nodes.h"
#include "support/process.h"
#include "support/sim_fixture.h"

namespace {

namespace pf = quarnel::platform;

constexpr const char* kTable = ".quarnel-table";
constexpr const char* kLock = ".quarnel-table.lock";
// Forty bytes against the eight of Table, so a planted table taken by mistake would also have the
// wrong size and be filled afresh, which the later comparison with kPlanted would show.
const std::string kPlanted(40, 'A');

struct Table {
  std::uint32_t counter;
  std::uint32_t inits;
};
// Assigns the whole record instead of counting up, so inits is 1 after init whatever bytes were
// there before.
void InitTable(void* memory) { *static_cast<Table*>(memory) = Table{0, 1}; }

bool CanUseAnotherUser() { return ::geteuid() == 0; }

// Where the cases make their directories: a fresh directory that the other
// user may enter, removed when the program ends.
std::string TestRoot() {
  // Made on the first call and shared by all cases. The string is never deleted, so the exit
  // handler can still call TestRoot() and read it.
  static const std::string* const root = [] {
    char name[] = "/tmp/plovix-private.XXXXXX";
    auto* path = new std::string(::mkdtemp(name) != nullptr ? name : "");
    // mkdtemp gives mode 0700, which would keep the other user out. 0711 lets that user pass
    // through to a known name without listing the directory.
    if (!path->empty() && ::chmod(path->c_str(), 0711) == 0) {
      std::atexit([] { std::filesystem::remove_all(TestRoot()); });
    }
    return path;
  }();
  return *root;
}

std::string ReadFile(const std::string& path) {
  std::string text;
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. A file that can't be
  // opened reads as empty text.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return text;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(fd);
  return text;
}

bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return false;
  // The mode given to open is cut by the umask, and ignored if the file exists. fchmod sets it
  // exactly: with umask 022, a wanted 0666 would otherwise end up as 0644.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                  ::fchmod(fd, mode) == 0;
  ::close(fd);
  return ok;
}

// Runs `body` in a child process that switched to the other user.
bool AsOtherUser(const std::function<bool()>& body) {
  return RunInChild([&] { return std::string(body() ? "done" : "failed"); }, true) == "done";
}

// refusal is filled only when the table was not shared, inits only when it was.
struct Outcome {
  bool shared = false;
  std::string refusal;
  std::uint32_t inits = 0;
};

// Maps the table of `directory` in a child process and reports the outcome.
std::optional<Outcome> MapIn(const std::string& directory) {
  const std::optional<std::string> answer = RunInChild([&] {
    ::setenv(plovix_driver::kDeviceDirEnv, directory.c_str(), 1);
    const char* refusal = nullptr;
    auto* table = static_cast<Table*>(pf::MapSharedTable(sizeof(Table), InitTable, &refusal));
    return table != nullptr ? "shared " + std::to_string(table->inits)
                            : "refused " + std::string(refusal ? refusal : "(none)");
  });
  if (!answer) return std::nullopt;
  const std::string& report = *answer;
  Outcome outcome;
  if (report.rfind("shared ", 0) == 0) {
    outcome.shared = true;
    outcome.inits = static_cast<std::uint32_t>(std::stoul(report.substr(7)));
  } else {
    outcome.refusal = report.substr(8);
  }
  return outcome;
}

struct RefusedCase {
  const char* what;
  bool anotherUser;                               // needs a second user
  std::function<bool(const std::string&)> setUp;  // on the fresh directory
  const char* reason;                             // part of the refusal
  const char* plantedFile;                        // left as it was, if set
};

bool Planted(const std::string& dir, const char* name, mode_t mode) {
  return WriteFile(dir + "/" + name, kPlanted, mode);
}

TEST(PrivateTable, RefusedDirectoriesAndFiles) {
  const std::vector<RefusedCase> cases = {
      {"directory others can write", false,
       [](const std::string& d) { return ::chmod(d.c_str(), 01777) == 0; },
       "group or others can write the device directory", nullptr},
      {"directory the group can write", false,
       [](const std::string& d) { return ::chmod(d.c_str(), 0770) == 0; },
       "group or others can write the device directory", nullptr},
      {"directory of another user", true,
       [](const std::string& d) { return ::chown(d.c_str(), kOtherUser, kOtherUser) == 0; },
       "is not owned by this user", nullptr},
      {"table planted by another user in a shared directory", true,
       [](const std::string& d) {
         return ::chmod(d.c_str(), 01777) == 0 &&
                AsOtherUser([&] { return Planted(d, kTable, 0666); });
       },
       "group or others can write the device directory", kTable},
      {"table another user left in a directory made private since", true,
       [](const std::string& d) {
         // The directory is opened up only for the planting and is 0700 again before mapping. With
         // the file at 0600 too, its owner is the one thing left to refuse.
         return ::chmod(d.c_str(), 01777) == 0 &&
                AsOtherUser([&] { return Planted(d, kTable, 0600); }) &&
                ::chmod(d.c_str(), 0700) == 0;
       },
       ".quarnel-table is not owned by this user", kTable},
      {"lock of another user", true,
       [](const std::string& d) {
         return Planted(d, kLock, 0600) &&
                ::chown((d + "/" + kLock).c_str(), kOtherUser, kOtherUser) == 0;
       },
       ".quarnel-table.lock is not owned by this user", kLock},
      {"table others can write", false,
       [](const std::string& d) { return Planted(d, kTable, 0666); },
       ".quarnel-table has access bits for group or others", kTable},
      {"table the group can read", false,
       [](const std::string& d) { return Planted(d, kTable, 0640); },
       ".quarnel-table has access bits for group or others", kTable},
      {"lock others can read", false, [](const std::string& d) { return Planted(d, kLock, 0604); },
       ".quarnel-table.lock has access bits for group or others", kLock},
      {"table that is a FIFO", false,
       [](const std::string& d) { return ::mkfifo((d + "/" + kTable).c_str(), 0600) == 0; },
       ".quarnel-table is not a regular file", nullptr},
      {"table that is a directory", false,
       [](const std::string& d) { return ::mkdir((d + "/" + kTable).c_str(), 0700) == 0; },
       "cannot open .quarnel-table", nullptr},
      {"table that is a symbolic link", false,
       [](const std::string& d) {
         // The link's target is a private regular file of this user, so the link itself has to be
         // the reason.
         return Planted(d, "elsewhere", 0600) &&
                ::symlink((d + "/elsewhere").c_str(), (d + "/" + kTable).c_str()) == 0;
       },
       ".quarnel-table is a symbolic link", nullptr},
  };
  int n = 0;
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.anotherUser && !CanUseAnotherUser()) {
      std::printf("not run without a second user: %s\n", c.what);
      continue;
    }
    // The number advances only for cases that run, and each gets a new directory that starts at
    // 0700, so setUp alone makes it unacceptable.
    const std::string dir = TestRoot() + "/case" + std::to_string(n++);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_TRUE(c.setUp(dir));
    const auto outcome = MapIn(dir);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->shared);
    EXPECT_NE(outcome->refusal.find(c.reason), std::string::npos) << outcome->refusal;
    if (c.plantedFile != nullptr) {
      EXPECT_EQ(ReadFile(dir + "/" + c.plantedFile), kPlanted) << "changed";
    }
  }
}

TEST(PrivateTable, PrivateDirectoriesAndFilesAreShared) {
  struct SharedCase {
    const char* what;
    mode_t directoryMode;
    bool tableExists;  // an own table of the right size, mode 0600, left by a crash
  };
  const SharedCase cases[] = {
      {"new table in a 0700 directory", 0700, false},
      {"directory others may read and enter", 0755, false},
      {"own table left behind", 0700, true},
  };
  int n = 0;
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = TestRoot() + "/shared" + std::to_string(n++);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // mkdir's mode is subject to the umask, so 0755 is set explicitly here.
    ASSERT_EQ(::chmod(dir.c_str(), c.directoryMode), 0);
    if (c.tableExists) {
      // The size is right but every byte is 0x7f, so inits would read 2139062143 if the leftover
      // were joined as it is. The expected 1 shows that init ran over it.
      ASSERT_TRUE(WriteFile(dir + "/" + kTable, std::string(sizeof(Table), '\x7f'), 0600));
    }
    const auto outcome = MapIn(dir);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->shared) << outcome->refusal;
    EXPECT_EQ(outcome->inits, 1u);
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/" + kLock).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

// A table whose size is wrong is filled afresh, also while another process
// holds it.
TEST(PrivateTable, ATableOfTheWrongSizeIsReset) {
  const std::string dir = TestRoot() + "/sized";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string path = dir + "/" + kTable;
  ASSERT_TRUE(WriteFile(path, "abc", 0600));
  const int holder = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  // The lock belongs to this open file, so a separate open of the path in the child meets it as
  // somebody else's.
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  const auto outcome = MapIn(dir);
  ::close(holder);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->shared) << outcome->refusal;
  EXPECT_EQ(outcome->inits, 1u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, static_cast<off_t>(sizeof(Table)));
}

// The library says once, on stderr and in its trace log, why it keeps a
// table of its own, and it still serves the adapters of that directory.
TEST(PrivateTable, TheLibrarySaysWhyAndWorksOnItsOwnTable) {
  const char* peerProgram = std::getenv("PLOVIX_PEER");
  ASSERT_NE(peerProgram, nullptr);
  const std::string work = TestRoot() + "/work";
  const std::string dir = TestRoot() + "/open";
  ASSERT_EQ(::mkdir(work.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  const bool otherUser = CanUseAnotherUser();
  if (otherUser) {
    ASSERT_TRUE(AsOtherUser([&] { return Planted(dir, kTable, 0666); }));
  }

  plovixsim::Simulator sim(dir);
  sim.Plug("AD00000001");
  auto peer =
      ChildProcess::Start({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\"", "sh", work, peerProgram},
                          {std::string(plovix_driver::kDeviceDirEnv) + "=" + dir}, true);
  ASSERT_TRUE(peer);
  const std::string why =
      "quarnel: the device table is not shared (group or others can write the device "
      "directory " +
      dir + "); this process keeps a table of its own";
  EXPECT_EQ(peer->ReadLine(kWaitDeadline).value_or(""), why);
  std::string line;
  ASSERT_TRUE(WaitUntil([&] {
    peer->WriteLine("open");
    line = peer->ReadLine(kWaitDeadline).value_or("");
    return line == "0";
  })) << line;
  peer->WriteLine("exit");
  EXPECT_EQ(peer->ReadLine(kWaitDeadline).value_or(""), "bye");
  ASSERT_EQ(peer->Wait(kWaitDeadline), 0);
  EXPECT_EQ(peer->ReadAll(kWaitDeadline), "") << "said once";

  const std::string log = ReadFile(work + "/plovix.log");
  const std::size_t at = log.find(why + "\r\n");
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(why, at + 1), std::string::npos) << "said once";
  if (otherUser) {
    EXPECT_EQ(ReadFile(dir + "/" + kTable), kPlanted) << "the planted table was used";
  } else {
    EXPECT_NE(::access((dir + "/" + kTable).c_str(), F_OK), 0) << "a table was made";
  }
}

}  // namespace
