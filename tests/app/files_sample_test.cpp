// Sample text files of the ADC memo: the name written, the bytes, the
// question before replacing a file nobody was asked about, and failures that
// leave nothing half-written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "app_test_support.h"
#include "files/sample_file.h"
#include "saved_files.h"
#include "special_files.h"
#include "test_files.h"

namespace {}  // namespace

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
  EXPECT_EQ(SaveSampleFile(seams, "run1", "001F    0x001F  \n    "), SampleSaveResult::kWritten);
  EXPECT_EQ(FileText("run1.txt"), "001F    0x001F  \r\n    \r\n");
  EXPECT_FALSE(std::filesystem::exists("run1"));

  // An empty memo gives an empty file.
  EXPECT_EQ(SaveSampleFile(seams, "empty", ""), SampleSaveResult::kWritten);
  ASSERT_TRUE(std::filesystem::exists("empty.txt"));
  EXPECT_EQ(std::filesystem::file_size("empty.txt"), 0u);
  EXPECT_TRUE(seams.questions.isEmpty());
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST(SampleFile, AFileOfTheWrittenNameIsReplacedOnlyAfterAYes) {
  // The save dialog confirmed "run" (or nothing at all); "run.txt" is what gets written.
  UiRecorder seams;
  WriteText("run.txt", "kept");
  seams.replies = {false};
  EXPECT_EQ(SaveSampleFile(seams, "run", "0001    0x0001  "), SampleSaveResult::kDeclined);
  EXPECT_EQ(FileText("run.txt"), "kept");
  ASSERT_EQ(seams.questions.size(), 1);
  EXPECT_TRUE(seams.questions[0].contains("run.txt")) << seams.questions[0].toStdString();

  seams.replies = {true};
  EXPECT_EQ(SaveSampleFile(seams, "run", "0001    0x0001  "), SampleSaveResult::kWritten);
  EXPECT_EQ(FileText("run.txt"), "0001    0x0001  \r\n");
  EXPECT_EQ(seams.questions.size(), 2);

  // A dangling link of that name is asked about too: writing would create its target.
  std::filesystem::create_symlink("target.txt", "link.txt");
  seams.replies = {false};
  EXPECT_EQ(SaveSampleFile(seams, "link", "x"), SampleSaveResult::kDeclined);
  EXPECT_FALSE(std::filesystem::exists("target.txt"));
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST(SampleFile, AFileThatCannotBeCreatedIsReportedWithNameAndReason) {
  UiRecorder seams;
  EXPECT_EQ(SaveSampleFile(seams, "no-such-dir/run1", "x"), SampleSaveResult::kFailed);
  EXPECT_EQ(seams.messages,
            QStringList{"Cannot create file \"no-such-dir/run1.txt\". No such file or directory"});
}

TEST(SampleFile, AFileCutShortIsRemoved) {
  UiRecorder seams;
  SampleSaveResult result = SampleSaveResult::kWritten;
  {
    const FileSizeLimit limit(8);  // every byte past the 8th refused, as by a full disk
    result = SaveSampleFile(seams, "long", "0123456789ABCDEF");
  }

  EXPECT_EQ(result, SampleSaveResult::kFailed);
  EXPECT_FALSE(std::filesystem::exists("long.txt"));
  ASSERT_EQ(seams.messages.size(), 1);
  EXPECT_TRUE(seams.messages[0].startsWith("Cannot create file \"long.txt\". File too large"))
      << seams.messages[0].toStdString();
}

// The file the user agreed to replace, or the file a link of the written
// name leads to, keeps its bytes when the new ones cannot all be written,
// and a link stays a link.
TEST(SampleFile, AFailedReplaceLeavesWhatWasThere) {
  std::filesystem::create_directories("saves/here");
  std::filesystem::create_directories("saves/other");
  WriteText("saves/here/run.txt", "kept\r\n");
  WriteText("saves/other/target.txt", "kept\r\n");
  std::filesystem::create_symlink("../other/target.txt", "saves/here/x.txt");
  struct Case {
    const char* chosen;
    rlim_t room;  // bytes the system lets a file hold
  };
  const Case cases[] = {
      {"saves/here/run", 0}, {"saves/here/run", 8}, {"saves/here/x", 0}, {"saves/here/x", 8}};
  const auto before = FolderPicture("saves");
  for (const Case& c : cases) {
    UiRecorder seams;
    seams.replies = {true};
    SampleSaveResult result = SampleSaveResult::kWritten;
    {
      const FileSizeLimit limit(c.room);
      result = SaveSampleFile(seams, c.chosen, "0123456789ABCDEF");
    }
    EXPECT_EQ(result, SampleSaveResult::kFailed) << c.chosen << ", room " << c.room;
    EXPECT_EQ(
        seams.messages,
        QStringList{QStringLiteral("Cannot create file \"%1.txt\". File too large").arg(c.chosen)});
    EXPECT_EQ(FolderPicture("saves"), before) << c.chosen << ", room " << c.room;
  }
}

TEST(SampleFile, WhatIsNoRegularFileIsNeverReplaced) {
  namespace fs = std::filesystem;
  fs::create_directory("saves");
  ASSERT_EQ(::mkfifo("saves/pipe.txt", 0600), 0);
  struct Case {
    QString chosen;
    QString message;
  };
  std::vector<Case> cases = {
      {"saves/pipe", "Cannot create file \"saves/pipe.txt\". No such device or address"}};
  if (fs::exists("/dev/full")) {
    fs::create_symlink("/dev/full", "saves/full.txt");
    cases.push_back(
        {"saves/full", "Cannot create file \"saves/full.txt\". No space left on device"});
  }
  const auto before = FolderPicture("saves");
  for (const Case& c : cases) {
    UiRecorder seams;
    seams.replies = {true};
    const SampleSaveResult result = LoadWithoutBlockingOn(
        "saves/pipe.txt", [&] { return SaveSampleFile(seams, c.chosen, "0001    0x0001  "); });
    EXPECT_EQ(result, SampleSaveResult::kFailed) << c.chosen.toStdString();
    EXPECT_EQ(seams.messages, QStringList{c.message});
  }
  EXPECT_EQ(FolderPicture("saves"), before);
}
