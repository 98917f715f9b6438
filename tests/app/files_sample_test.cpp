// Sample text files of the ADC memo: the name written, the bytes, the
// question before replacing a file nobody was asked about, and failures that
// leave nothing half-written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app_test_support.h"
#include "files/sample_file.h"

namespace {

std::string FileText(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void MakeFile(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

}  // namespace

TEST(SampleFile, NameAlwaysGetsTxtAppended) {
  EXPECT_EQ(SampleFileName("run1"), QStringLiteral("run1.txt"));
  EXPECT_EQ(SampleFileName("run.txt"), QStringLiteral("run.txt.txt"));
  EXPECT_EQ(SampleFileName("/data/run.TXT"), QStringLiteral("/data/run.TXT.txt"));
}

TEST(SampleFile, EveryLineEndsWithCrLfAndNothingComesFirst) {
  struct Case {
    const char* memo;
    const char* bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"    ", "    \r\n"},
      {"001F    0x001F  ", "001F    0x001F  \r\n"},
      {"0001    0x0001  \n    \n0002    0x0002  ",
       "0001    0x0001  \r\n    \r\n0002    0x0002  \r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SampleFileBytes(QString::fromLatin1(c.memo)), QByteArray(c.bytes)) << c.memo;
}

TEST(SampleFile, SaveWritesTheLinesUnderTheWrittenName) {
  UiRecorder seams;
  EXPECT_EQ(SaveSampleFile(seams, "run1", "001F    0x001F  \n    "), SampleSaveResult::Written);
  EXPECT_EQ(FileText("run1.txt"), "001F    0x001F  \r\n    \r\n");
  EXPECT_FALSE(std::filesystem::exists("run1"));

  // An empty memo gives an empty file.
  EXPECT_EQ(SaveSampleFile(seams, "empty", ""), SampleSaveResult::Written);
  ASSERT_TRUE(std::filesystem::exists("empty.txt"));
  EXPECT_EQ(std::filesystem::file_size("empty.txt"), 0u);
  EXPECT_TRUE(seams.questions.isEmpty());
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST(SampleFile, AFileOfTheWrittenNameIsReplacedOnlyAfterAYes) {
  // The save dialog confirmed "run" (or nothing at all); "run.txt" is what gets written.
  UiRecorder seams;
  MakeFile("run.txt", "kept");
  seams.replies = {false};
  EXPECT_EQ(SaveSampleFile(seams, "run", "0001    0x0001  "), SampleSaveResult::Declined);
  EXPECT_EQ(FileText("run.txt"), "kept");
  ASSERT_EQ(seams.questions.size(), 1);
  EXPECT_TRUE(seams.questions[0].contains("run.txt")) << seams.questions[0].toStdString();

  seams.replies = {true};
  EXPECT_EQ(SaveSampleFile(seams, "run", "0001    0x0001  "), SampleSaveResult::Written);
  EXPECT_EQ(FileText("run.txt"), "0001    0x0001  \r\n");
  EXPECT_EQ(seams.questions.size(), 2);

  // A dangling link of that name is asked about too: writing would create its target.
  std::filesystem::create_symlink("target.txt", "link.txt");
  seams.replies = {false};
  EXPECT_EQ(SaveSampleFile(seams, "link", "x"), SampleSaveResult::Declined);
  EXPECT_FALSE(std::filesystem::exists("target.txt"));
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST(SampleFile, AFileThatCannotBeCreatedIsReportedWithNameAndReason) {
  UiRecorder seams;
  EXPECT_EQ(SaveSampleFile(seams, "no-such-dir/run1", "x"), SampleSaveResult::Failed);
  EXPECT_EQ(seams.messages,
            QStringList{"Cannot create file \"no-such-dir/run1.txt\". No such file or directory"});
}

TEST(SampleFile, AFileCutShortIsRemoved) {
  // The system refuses every byte past the 8th, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit before = limit;
  limit.rlim_cur = 8;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  UiRecorder seams;
  const SampleSaveResult result = SaveSampleFile(seams, "long", "0123456789ABCDEF");
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);

  EXPECT_EQ(result, SampleSaveResult::Failed);
  EXPECT_FALSE(std::filesystem::exists("long.txt"));
  ASSERT_EQ(seams.messages.size(), 1);
  EXPECT_TRUE(seams.messages[0].startsWith("Cannot create file \"long.txt\". File too large"))
      << seams.messages[0].toStdString();
}
