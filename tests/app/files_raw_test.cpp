// Raw binary data files: written whole, read whole, and the failures that
// leave everything as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/raw_file.h"
#include "special_files.h"

namespace {

// Reads through a plain stream, independent of ReadRawFile, so the writer is checked without
// relying on the reader. A file that cannot be opened comes back as an empty vector, just like an
// empty one.
std::vector<std::uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(RawFile, WritesAndReadsTheBytesExactly) {
  // Values that text handling tends to damage: a zero byte, 0xFF (which can pass for EOF), line
  // feed, carriage return, the DOS end-of-file mark 0x1A and a byte with the top bit set.
  const std::vector<std::uint8_t> bytes = {0x00, 0xFF, 0x0A, 0x0D, 0x1A, 0x80};
  std::string reason;
  ASSERT_TRUE(WriteRawFile("data.bin", bytes.data(), bytes.size(), reason)) << reason;
  EXPECT_EQ(FileBytes("data.bin"), bytes);

  // A shorter save replaces the file rather than overwriting its start.
  ASSERT_TRUE(WriteRawFile("data.bin", bytes.data(), 2, reason)) << reason;
  // The stale 9 must vanish: a read replaces the buffer's contents and does not append to them.
  std::vector<std::uint8_t> read = {9};
  ASSERT_EQ(ReadRawFile("data.bin", read, reason), RawReadResult::Read) << reason;
  EXPECT_EQ(read, (std::vector<std::uint8_t>{0x00, 0xFF}));

  // The temporary stream creates the file and closes it at the end of the statement. The buffer
  // still holds 0x00 and 0xFF from the read above, so finding it empty proves that a zero-length
  // file clears it and counts as Read, not as a failure.
  std::ofstream("empty.bin");
  ASSERT_EQ(ReadRawFile("empty.bin", read, reason), RawReadResult::Read) << reason;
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
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST(RawFile, AFileThatCannotBeOpenedLeavesTheBufferAlone) {
  std::filesystem::create_directory("folder");
  std::vector<std::uint8_t> read = {7, 7};
  std::string reason;
  EXPECT_EQ(ReadRawFile("absent.bin", read, reason), RawReadResult::CannotOpen);
  // On Linux a directory can be opened for reading, yet it must give CannotOpen here, unlike the
  // special files of the next test, which give Failed.
  EXPECT_EQ(ReadRawFile("folder", read, reason), RawReadResult::CannotOpen);
  EXPECT_EQ(read, (std::vector<std::uint8_t>{7, 7}));
}

TEST(RawFile, RefusesAnythingButARegularFileWithoutWaiting) {
  std::vector<SpecialFile> files = MakeSpecialFiles(".bin");
  // This device never reports an end, so reading it whole would not finish; it has to be refused
  // by its kind.
  if (files.size() > 1) files.push_back({"/dev/zero", "a character device"});
  for (const SpecialFile& c : files) {
    std::vector<std::uint8_t> read = {7, 7};
    std::string reason;
    const RawReadResult result =
        LoadWithoutBlockingOn("pipe.bin", [&] { return ReadRawFile(c.name, read, reason); });
    EXPECT_EQ(result, RawReadResult::Failed) << c.name;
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
  // The limit itself is still accepted: 16777216 bytes load, 16777217 do not. The last size,
  // 3221225472, no longer fits a signed 32-bit integer, so a length narrowed to one would turn
  // negative and slip under the limit.
  const Case cases[] = {
      {"limit.bin", RAW_FILE_MAX_SIZE, true},
      {"over.bin", RAW_FILE_MAX_SIZE + 1ull, false},
      {"huge.bin", 3ull << 30, false},
  };
  for (const Case& c : cases) {
    // resize_file needs an existing file, so an empty one is created first and then extended.
    std::ofstream(c.name).close();
    std::filesystem::resize_file(c.name, c.size);
    std::vector<std::uint8_t> read = {7, 7};
    std::string reason;
    const RawReadResult result = ReadRawFile(c.name, read, reason);
    if (c.read) {
      EXPECT_EQ(result, RawReadResult::Read) << c.name << ": " << reason;
      EXPECT_EQ(read.size(), c.size) << c.name;
      continue;
    }
    EXPECT_EQ(result, RawReadResult::Failed) << c.name;
    EXPECT_EQ(reason, "Cannot load " + std::string(c.name) + ": " + std::to_string(c.size) +
                          " bytes, at most 16777216 bytes (16 MiB) can be loaded!");
    EXPECT_EQ(read, (std::vector<std::uint8_t>{7, 7})) << c.name;
  }
}

// A FIFO that nobody reads would hold the save in open() for good.
TEST(RawFile, ASaveToAFifoWithoutReaderFailsAtOnce) {
  // mkfifo fails if the name is already taken, so the assertion also ensures that the save meets a
  // new FIFO and not a leftover file.
  ASSERT_EQ(::mkfifo("pipe.bin", 0600), 0);
  const std::uint8_t byte = 1;
  std::string reason;
  const bool saved =
      LoadWithoutBlockingOn("pipe.bin", [&] { return WriteRawFile("pipe.bin", &byte, 1, reason); });
  EXPECT_FALSE(saved);
  EXPECT_NE(reason.find("pipe.bin"), std::string::npos) << reason;
  // As with /dev/full, cleaning up after the failed save must not remove something that is not a
  // regular file.
  EXPECT_TRUE(std::filesystem::exists("pipe.bin"));
}
