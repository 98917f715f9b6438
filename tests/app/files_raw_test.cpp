// Raw binary data files: written whole, read whole, and the failures that
// leave everything as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/raw_file.h"
#include "process.h"
#include "saved_files.h"
#include "special_files.h"
#include "test_files.h"

namespace {

const std::string kOldBytes = "old bytes\r\n";
const std::vector<std::uint8_t> kNewBytes = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                             0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

// saves/here holds a file and links to a file and to nothing in saves/other;
// saves/sub-link is a link to the folder saves/other/sub, whose link up.bin
// leads one folder up from there, to saves/other/target.bin.
void MakeSaveFolders() {
  namespace fs = std::filesystem;
  fs::create_directories("saves/here");
  fs::create_directories("saves/other/sub");
  WriteText("saves/here/old.bin", kOldBytes);
  WriteText("saves/other/target.bin", kOldBytes);
  fs::permissions("saves/here/old.bin", fs::perms(0640));
  fs::permissions("saves/other/target.bin", fs::perms(0604));
  fs::create_symlink("../other/target.bin", "saves/here/link.bin");
  fs::create_symlink("../other/absent.bin", "saves/here/dangling.bin");
  fs::create_symlink("../target.bin", "saves/other/sub/up.bin");
  fs::create_symlink("other/sub", "saves/sub-link");
}

// The outcome of saving kNewBytes as `name`: "written" or the reason. Under
// root the save runs as kOtherUser in a child process, so that folder and
// file permissions count.
std::string SaveOutcome(const std::string& name) {
  const auto save = [&] {
    std::string reason;
    return WriteRawFile(name, kNewBytes.data(), kNewBytes.size(), reason) ? "written" : reason;
  };
  if (::geteuid() != 0) return save();
  return RunInChild(save, true).value_or("not run as the other user");
}

}  // namespace

TEST(RawFile, WritesAndReadsTheBytesExactly) {
  const std::vector<std::uint8_t> bytes = {0x00, 0xFF, 0x0A, 0x0D, 0x1A, 0x80};
  std::string reason;
  ASSERT_TRUE(WriteRawFile("data.bin", bytes.data(), bytes.size(), reason)) << reason;
  EXPECT_EQ(FileBytes("data.bin"), bytes);

  // A shorter save replaces the file rather than overwriting its start.
  ASSERT_TRUE(WriteRawFile("data.bin", bytes.data(), 2, reason)) << reason;
  std::vector<std::uint8_t> read = {9};
  ASSERT_EQ(ReadRawFile("data.bin", read, reason), RawReadResult::kRead) << reason;
  EXPECT_EQ(read, (std::vector<std::uint8_t>{0x00, 0xFF}));

  std::ofstream("empty.bin");
  ASSERT_EQ(ReadRawFile("empty.bin", read, reason), RawReadResult::kRead) << reason;
  EXPECT_TRUE(read.empty());
}

TEST(RawFile, ASaveThatCannotCreateItsFileNamesFileAndReason) {
  const std::uint8_t byte = 1;
  std::string reason;
  EXPECT_FALSE(WriteRawFile("no-such-dir/out.bin", &byte, 1, reason));
  EXPECT_NE(reason.find("no-such-dir/out.bin"), std::string::npos) << reason;
  EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
}

TEST(RawFile, ASaveThatCannotWriteReportsTheReasonAndSparesDevices) {
  // /dev/full accepts the open and refuses every byte written; being no
  // regular file, it must survive the failed save.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::uint8_t byte = 1;
  std::string reason;
  EXPECT_FALSE(WriteRawFile("/dev/full", &byte, 1, reason));
  EXPECT_NE(reason.find("/dev/full"), std::string::npos) << reason;
  EXPECT_NE(reason.find("No space left on device"), std::string::npos) << reason;
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(RawFile, AFileThatCannotBeOpenedLeavesTheBufferAlone) {
  std::filesystem::create_directory("folder");
  std::vector<std::uint8_t> read = {7, 7};
  std::string reason;
  EXPECT_EQ(ReadRawFile("absent.bin", read, reason), RawReadResult::kCannotOpen);
  EXPECT_EQ(ReadRawFile("folder", read, reason), RawReadResult::kCannotOpen);
  EXPECT_EQ(read, (std::vector<std::uint8_t>{7, 7}));
}

TEST(RawFile, RefusesAnythingButARegularFileWithoutWaiting) {
  std::vector<SpecialFile> files = MakeSpecialFiles(".bin");
  if (files.size() > 1) files.push_back({"/dev/zero", "a character device"});
  for (const SpecialFile& c : files) {
    std::vector<std::uint8_t> read = {7, 7};
    std::string reason;
    const RawReadResult result =
        LoadWithoutBlockingOn("pipe.bin", [&] { return ReadRawFile(c.name, read, reason); });
    EXPECT_EQ(result, RawReadResult::kFailed) << c.name;
    EXPECT_EQ(reason, "Cannot load " + c.name + ": " + c.kind + ", not a regular file!");
    EXPECT_EQ(read, (std::vector<std::uint8_t>{7, 7})) << c.name;
  }
}

// Sparse files: their length costs no disk space, only reading them would
// cost memory and time.
TEST(RawFile, RefusesAFileLargerThanTheLargestImageBeforeReading) {
  struct Case {
    const char* name;
    std::uintmax_t size;
    bool read;
  };
  const Case cases[] = {
      {"limit.bin", kRawFileMaxSize, true},
      {"over.bin", kRawFileMaxSize + 1ull, false},
      {"huge.bin", 3ull << 30, false},
  };
  for (const Case& c : cases) {
    std::ofstream(c.name).close();
    std::filesystem::resize_file(c.name, c.size);
    std::vector<std::uint8_t> read = {7, 7};
    std::string reason;
    const RawReadResult result = ReadRawFile(c.name, read, reason);
    if (c.read) {
      EXPECT_EQ(result, RawReadResult::kRead) << c.name << ": " << reason;
      EXPECT_EQ(read.size(), c.size) << c.name;
      continue;
    }
    EXPECT_EQ(result, RawReadResult::kFailed) << c.name;
    EXPECT_EQ(reason, "Cannot load " + std::string(c.name) + ": " + std::to_string(c.size) +
                          " bytes, at most 16777216 bytes (16 MiB) can be loaded!");
    EXPECT_EQ(read, (std::vector<std::uint8_t>{7, 7})) << c.name;
  }
}

// A FIFO that nobody reads would hold the save in open() for good.
TEST(RawFile, ASaveToAFifoWithoutReaderFailsAtOnce) {
  ASSERT_EQ(::mkfifo("pipe.bin", 0600), 0);
  const std::uint8_t byte = 1;
  std::string reason;
  const bool saved =
      LoadWithoutBlockingOn("pipe.bin", [&] { return WriteRawFile("pipe.bin", &byte, 1, reason); });
  EXPECT_FALSE(saved);
  EXPECT_NE(reason.find("pipe.bin"), std::string::npos) << reason;
  EXPECT_TRUE(std::filesystem::is_fifo("pipe.bin"));
}

// Over a file, through a link to one, through a link to nothing or to a new
// name: whether the system refuses the first byte or a later one, the save
// fails and every entry stays as it was, with nothing left beside it.
TEST(RawFile, AFailedSaveLeavesEveryFileAsItWas) {
  MakeSaveFolders();
  struct Case {
    const char* name;
    rlim_t room;  // bytes the system lets a file hold
  };
  const Case cases[] = {
      {"saves/here/old.bin", 0},    {"saves/here/old.bin", 8},      {"saves/here/link.bin", 0},
      {"saves/here/link.bin", 8},   {"saves/here/dangling.bin", 8}, {"saves/here/new.bin", 8},
      {"saves/sub-link/up.bin", 8},
  };
  const auto before = FolderPicture("saves");
  for (const Case& c : cases) {
    std::string reason;
    bool saved = true;
    {
      const FileSizeLimit limit(c.room);
      saved = WriteRawFile(c.name, kNewBytes.data(), kNewBytes.size(), reason);
    }
    EXPECT_FALSE(saved) << c.name << ", room " << c.room;
    EXPECT_EQ(reason, "Cannot write file " + std::string(c.name) + ": File too large");
    EXPECT_EQ(FolderPicture("saves"), before) << c.name << ", room " << c.room;
  }
}

// The file written is the link's target; the link stays, and so does the
// mode of the file replaced. A new file gets the mode any new file gets.
TEST(RawFile, ASaveWritesALinksTargetAndKeepsTheLinkAndTheMode) {
  namespace fs = std::filesystem;
  MakeSaveFolders();
  std::ofstream("new-file").close();
  const fs::perms newFileMode = fs::status("new-file").permissions();
  struct Case {
    const char* name;
    const char* written;
    fs::perms mode;
  };
  const Case cases[] = {
      {"saves/here/old.bin", "saves/here/old.bin", fs::perms(0640)},
      {"saves/here/link.bin", "saves/other/target.bin", fs::perms(0604)},
      {"saves/here/dangling.bin", "saves/other/absent.bin", newFileMode},
      {"saves/sub-link/up.bin", "saves/other/target.bin", fs::perms(0604)},
  };
  for (const Case& c : cases) {
    auto expected = FolderPicture("saves");
    const std::vector<std::uint8_t> bytes(c.name, c.name + std::strlen(c.name));
    std::string reason;
    ASSERT_TRUE(WriteRawFile(c.name, bytes.data(), bytes.size(), reason)) << reason;
    EXPECT_EQ(FileBytes(c.written), bytes) << c.name;
    EXPECT_EQ(fs::status(c.written).permissions(), c.mode) << c.name;
    // Every other entry, the links included, is as it was; nothing stays beside.
    const auto after = FolderPicture("saves");
    expected[c.written] = after.count(c.written) != 0 ? after.at(c.written) : "missing";
    EXPECT_EQ(after, expected) << c.name;
  }
}

// What is no regular file is written in place or refused, with the system's
// reason, and never replaced by a file: a FIFO nobody reads, a directory, a
// link loop, a device that takes no byte.
TEST(RawFile, WhatIsNoRegularFileIsNeverReplaced) {
  namespace fs = std::filesystem;
  fs::create_directory("saves");
  ASSERT_EQ(::mkfifo("saves/pipe", 0600), 0);
  fs::create_symlink("pipe", "saves/pipe.bin");
  fs::create_directory("saves/folder.bin");
  fs::create_symlink("loop2.bin", "saves/loop.bin");
  fs::create_symlink("loop.bin", "saves/loop2.bin");
  struct Case {
    std::string name;
    std::string reason;
  };
  std::vector<Case> cases = {
      {"saves/pipe.bin", "Cannot create file saves/pipe.bin: No such device or address"},
      {"saves/folder.bin", "Cannot create file saves/folder.bin: Is a directory"},
      {"saves/loop.bin", "Cannot create file saves/loop.bin: Too many levels of symbolic links"},
  };
  if (fs::exists("/dev/full")) {
    fs::create_symlink("/dev/full", "saves/full.bin");
    cases.push_back(
        {"saves/full.bin", "Cannot write file saves/full.bin: No space left on device"});
  }
  const auto before = FolderPicture("saves");
  for (const Case& c : cases) {
    const std::uint8_t byte = 1;
    std::string reason;
    const bool saved =
        LoadWithoutBlockingOn("saves/pipe", [&] { return WriteRawFile(c.name, &byte, 1, reason); });
    EXPECT_FALSE(saved) << c.name;
    EXPECT_EQ(reason, c.reason);
  }
  EXPECT_EQ(FolderPicture("saves"), before);
  if (fs::exists("/dev/full")) {
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
}

// A file in a folder where no temporary file can be made, and a file its
// user may not write: the save is refused with the system's reason and the
// file stays as it was (the file is never written in place instead).
TEST(RawFile, ASaveWithNoRightToReplaceTheFileIsRefused) {
  namespace fs = std::filesystem;
  const bool root = ::geteuid() == 0;
  fs::create_directories("saves/locked");
  fs::create_directories("saves/open");
  // The other user may reach the folders below.
  ASSERT_EQ(::chmod(".", 0711), 0);
  ASSERT_EQ(::chmod("saves", 0711), 0);
  WriteText("saves/locked/old.bin", kOldBytes);
  WriteText("saves/open/read-only.bin", kOldBytes);
  ASSERT_EQ(::chmod("saves/open/read-only.bin", 0444), 0);
  if (root) {
    for (const char* name : {"saves/locked/old.bin", "saves/open", "saves/open/read-only.bin"})
      ASSERT_EQ(::chown(name, kOtherUser, kOtherUser), 0) << name;
  } else {
    ASSERT_EQ(::chmod("saves/locked", 0555), 0);
  }
  const auto before = FolderPicture("saves");
  for (const std::string name : {"saves/locked/old.bin", "saves/open/read-only.bin"})
    EXPECT_EQ(SaveOutcome(name), "Cannot create file " + name + ": Permission denied");
  EXPECT_EQ(FolderPicture("saves"), before);
  ::chmod("saves/locked", 0755);
}
