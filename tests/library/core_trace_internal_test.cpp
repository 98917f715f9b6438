// The gated trace writer and its log file, run in the test's own working
// directory (a fresh one per test case).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <functional>
#include <string>

#include "trace.h"
#include "trace_log.h"

namespace {

// The date comes from this file's own compilation, but the time is asked of the library, since
// separately compiled files rarely share the same second.
std::string BuildLines() {
  return std::string("BUILD_VERSION: PLOVIX_DLL_M00.10\r\n") + "BUILD_DATE: " + __DATE__ + "\r\n" +
         "BUILD_TIME: " + quarnel::BuildTime() + "\r\n";
}

// Opens the log with the switch on; Written() closes it and returns what the
// test wrote after the BUILD lines.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    quarnel::OpenLogFile();
    quarnel::SetLogEnabled(1);
  }
  // Closes the log, so call it once, after the last write. The size test guards substr, which
  // throws when the start lies past the end; a log that is too short is returned whole.
  std::string Written() {
    const std::string log = trace_log::CloseAndRead();
    const std::string build = BuildLines();
    EXPECT_EQ(log.substr(0, build.size()), build);
    return log.size() >= build.size() ? log.substr(build.size()) : log;
  }
};

// The call is wrapped in a function because each case passes its own number and types of variadic
// arguments.
struct Conversion {
  const char* name;
  std::function<void()> write;
  const char* expected;
};

TEST_F(TraceTest, ConversionTable) {
  // In "%4d" the 4 itself is the conversion letter: it prints the low byte of 65, "A", and the d
  // follows as plain text. In the same way 0x142 gives 0x42, "B". The 42 after the double comes
  // out right only if %f consumed the whole double.
  const Conversion cases[] = {
      {"lower hex is upper case", [] { quarnel::LogPrintf("%x", 255); }, "FF"},
      {"upper hex", [] { quarnel::LogPrintf("%X", 255u); }, "FF"},
      {"hex without leading zeros", [] { quarnel::LogPrintf("[%x]", 0x0Au); }, "[A]"},
      {"hex of a negative int", [] { quarnel::LogPrintf("%x", -1); }, "FFFFFFFF"},
      {"decimal", [] { quarnel::LogPrintf("%d,%d", -5, INT_MIN); }, "-5,-2147483648"},
      {"char takes the low byte", [] { quarnel::LogPrintf("%c", 0x141); }, "A"},
      {"width is a conversion", [] { quarnel::LogPrintf("%4d", 65); }, "Ad"},
      {"unknown letter", [] { quarnel::LogPrintf("<%u>", 0x142); }, "<B>"},
      {"percent consumes nothing", [] { quarnel::LogPrintf("%%%d%%", 7); }, "%7%"},
      {"text", [] { quarnel::LogPrintf("%s=%s", "a", "bc"); }, "a=bc"},
      {"double takes eight bytes", [] { quarnel::LogPrintf("%f %d", 1.5, 42); }, "1.500000 42"},
      {"line end is CR LF", [] { quarnel::LogPrintf("one\ntwo %s", "x\ny"); }, "one\r\ntwo x\r\ny"},
  };
  std::string expected;
  for (const Conversion& c : cases) {
    c.write();
    // Separates the cases in the single log; no expected text may contain this character, or the
    // split below would go wrong.
    quarnel::LogPrintf("|");
    expected += std::string(c.expected) + "|";
  }
  const std::string written = Written();
  // Compare case by case so a failure names its conversion.
  std::size_t at = 0;
  for (const Conversion& c : cases) {
    const std::size_t end = written.find('|', at);
    ASSERT_NE(end, std::string::npos) << c.name;
    EXPECT_EQ(written.substr(at, end - at), c.expected) << c.name;
    // Skips the separator: the first "FF" ends at 2, so the next case starts at 3.
    at = end + 1;
  }
  // Also catches extra text after the last separator, which the loop does not look at.
  EXPECT_EQ(written, expected);
}

TEST_F(TraceTest, NothingIsQueuedWhileOff) {
  quarnel::SetLogEnabled(0);
  quarnel::LogPrintf("lost %d\n", 1);
  // Turning the switch on again does not bring back the earlier line: it was dropped when written,
  // not held.
  quarnel::SetLogEnabled(7);  // any non-zero value means on
  quarnel::LogPrintf("kept\n");
  EXPECT_EQ(Written(), "kept\r\n");
}

TEST_F(TraceTest, DirectLinesBypassTheSwitch) {
  quarnel::SetLogEnabled(0);
  quarnel::LogWriteDirect("%s++\n", "Dll_Process_Attach");
  EXPECT_EQ(Written(), "Dll_Process_Attach++\r\n");
}

TEST_F(TraceTest, ReopeningAppends) {
  quarnel::LogPrintf("first\n");
  quarnel::CloseLogFile();
  quarnel::OpenLogFile();
  quarnel::LogPrintf("second\n");
  // Each open writes the build lines again. Written() strips only the first set, so the second
  // appears between the two texts, and the switch stays on across the reopening.
  EXPECT_EQ(Written(), "first\r\n" + BuildLines() + "second\r\n");
}

// Uses no fixture, because the directory must take the log's name before the first open. With no
// log to read, the test shows that the calls return and leave the directory in place.
TEST(TraceUnopened, ALogThatCannotOpenSwallowsTheTrace) {
  ASSERT_EQ(mkdir("plovix.log", 0700), 0);  // a directory cannot be opened for appending
  quarnel::OpenLogFile();
  quarnel::SetLogEnabled(1);
  quarnel::LogPrintf("%s %d\n", "nowhere", 1);
  quarnel::LogWriteDirect("%s--\n", "Dll_Process_Attach");
  quarnel::CloseLogFile();
  struct stat info {};
  ASSERT_EQ(stat("plovix.log", &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
}

}  // namespace
