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

namespace {

std::vector<std::uint8_t> FileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
  ASSERT_EQ(ReadRawFile("data.bin", read, reason), RawReadResult::Read) << reason;
  EXPECT_EQ(read, (std::vector<std::uint8_t>{0x00, 0xFF}));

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
  EXPECT_EQ(ReadRawFile("folder", read, reason), RawReadResult::CannotOpen);
  EXPECT_EQ(read, (std::vector<std::uint8_t>{7, 7}));
}
