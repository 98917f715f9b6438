// The Intel HEX loader: record parsing, base addresses, the image from
// address 0, and the files it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "files/hex_file.h"
#include "hex_record_line.h"
#include "special_files.h"
#include "test_bytes.h"
#include "test_files.h"

namespace {

struct Loaded {
  bool ok = false;
  std::vector<std::uint8_t> image;
  std::string message;
};

Loaded Load(const std::string& path, HexRecordList& records) {
  Loaded result;
  HexImage image;
  result.ok = LoadHexFile(path, records, image, result.message);
  // The image is a shared pointer that a failed load leaves null here, so it may be read only
  // after success.
  if (result.ok) result.image = *image;
  return result;
}

Loaded Load(const std::string& path) {
  HexRecordList records;
  return Load(path, records);
}

std::vector<std::uint8_t> Image20() {
  std::vector<std::uint8_t> image(20, 0xFF);
  image[16] = 0x12;
  image[17] = 0x34;
  image[18] = 0x56;
  image[19] = 0x78;
  return image;
}

}  // namespace

TEST(LoadHexFile, BuildsTheImageFromAddressZero) {
  // The size is the highest address plus one: bytes at 0x10100 and 0x10101 give 0x10102. The
  // linear and the segment file reach the same addresses by different base records.
  std::vector<std::uint8_t> based(0x10102, 0xFF);
  based[0x10100] = 0xAA;
  based[0x10101] = 0xBB;
  std::vector<std::uint8_t> noEnd = Image20();
  // The file without an end record has two more bytes directly after the usual four, at 0x14 and
  // 0x15, and loads all the same.
  noEnd.resize(22, 0xFF);
  noEnd[0x14] = 0xAA;
  noEnd[0x15] = 0xBB;

  struct Case {
    const char* file;
    std::vector<std::uint8_t> image;
  };
  const Case cases[] = {
      {"image_20_bytes.hex", Image20()},  {"base_linear.hex", based},
      {"base_segment.hex", based},        {"no_end_record.hex", noEnd},
      {"lines_after_end.hex", Image20()},
  };
  for (const Case& c : cases) {
    const Loaded loaded = Load(DataFile(c.file));
    EXPECT_TRUE(loaded.ok) << c.file << ": " << loaded.message;
    EXPECT_EQ(loaded.image, c.image) << c.file;
  }
}

TEST(LoadHexFile, RefusesMalformedFilesWithFormatError) {
  const char* files[] = {"blank_before_end.hex", "bad_checksum.hex", "type_03.hex",
                         "type_05.hex",          "g_in_field.hex",   "count_0x81.hex",
                         "only_end_record.hex"};
  // A recognisable image made beforehand. Comparing shared pointers compares addresses, so the
  // check below fails even if the loader stored a new image with equal bytes.
  const HexImage earlier = std::make_shared<const std::vector<std::uint8_t>>(3, 1);
  for (const char* file : files) {
    HexImage image = earlier;
    std::string message;
    HexRecordList records;
    EXPECT_FALSE(LoadHexFile(DataFile(file), records, image, message)) << file;
    EXPECT_EQ(message, "File format error!") << file;
    EXPECT_EQ(image, earlier) << "image touched by " << file;
  }
}

TEST(LoadHexFile, NamesAMissingFile) {
  const Loaded loaded = Load("absent.hex");
  EXPECT_FALSE(loaded.ok);
  EXPECT_EQ(loaded.message, "absent.hex no exist!");
}

TEST(LoadHexFile, KeepsDataRecordsInFileOrderWithAbsoluteAddresses) {
  HexRecordList records;
  ASSERT_TRUE(Load(DataFile("base_linear.hex"), records).ok);
  ASSERT_EQ(records.Count(), 1u);
  const THexRecord record = records.At(0);
  EXPECT_EQ(record.address, 0x10100u);
  EXPECT_EQ(record.byteCount, 2);
  EXPECT_EQ(record.dataBytes[0], 0xAA);
  EXPECT_EQ(record.dataBytes[1], 0xBB);
  EXPECT_EQ(record.recordType, kHexRecordData);

  // A failed load keeps what it stored before the bad line; the next load
  // starts from an empty list.
  ASSERT_FALSE(Load(DataFile("blank_before_end.hex"), records).ok);
  ASSERT_EQ(records.Count(), 1u);
  EXPECT_EQ(records.At(0).address, 0x10u);
  ClearHexRecords(records);
  EXPECT_TRUE(records.Empty());
}

TEST(LoadHexFile, LaterRecordsWinAndBasesHoldUntilReplaced) {
  const std::string text =
      HexRecordLine(0, 0x0000, {1, 2, 3, 4}) + "\n" + HexRecordLine(0, 0x0002, {9, 9}) + "\n" +
      HexRecordLine(4, 0, {0x00, 0x01}) + "\n" + HexRecordLine(0, 0x0000, {0x55}) + "\n" +
      HexRecordLine(0, 0x0001, {0x66}) + "\n" + HexRecordLine(2, 0, {0x00, 0x01}) +
      "\n" +  // base 0x10 replaces 0x10000
      HexRecordLine(0, 0x0000, {0x77}) + "\n" + HexRecordLine(1, 0, {}) + "\n";
  HexRecordList records;
  const Loaded loaded = Load(WriteText("overlap.hex", text), records);
  ASSERT_TRUE(loaded.ok) << loaded.message;
  ASSERT_EQ(loaded.image.size(), 0x10002u);
  EXPECT_EQ(loaded.image[0], 1);
  EXPECT_EQ(loaded.image[1], 2);
  EXPECT_EQ(loaded.image[2], 9);
  EXPECT_EQ(loaded.image[3], 9);
  EXPECT_EQ(loaded.image[0x10], 0x77);
  EXPECT_EQ(loaded.image[0x10000], 0x55);
  EXPECT_EQ(loaded.image[0x10001], 0x66);
  EXPECT_EQ(loaded.image[0x11], 0xFF);

  // Each record keeps its own bytes, also where a later one won the image.
  ASSERT_EQ(records.Count(), 5u);
  const THexRecord first = records.At(0);
  EXPECT_EQ(std::vector<std::uint8_t>(first.dataBytes, first.dataBytes + first.byteCount),
            (std::vector<std::uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(records.At(3).address, 0x10001u);
  EXPECT_EQ(records.At(4).address, 0x10u);
  EXPECT_EQ(records.At(4).dataBytes[0], 0x77);
}

TEST(LoadHexFile, AcceptsEveryLineEndAndALastLineWithoutOne) {
  const std::string a = HexRecordLine(0, 0x0000, {0xA1});
  const std::string b = HexRecordLine(0, 0x0001, {0xB2});
  const char* ends[] = {"\n", "\r\n", "\r"};
  for (const char* end : ends) {
    const Loaded loaded = Load(WriteText("ends.hex", a + end + b));
    ASSERT_TRUE(loaded.ok) << loaded.message;
    EXPECT_EQ(loaded.image, (std::vector<std::uint8_t>{0xA1, 0xB2}));
  }
}

// Lines cut by the loader's read chunks, CR LF pairs split between two
// chunks included, load like any others.
TEST(LoadHexFile, LoadsLargeFilesAcrossReadChunks) {
  std::string text;
  std::vector<std::uint8_t> expected;
  std::uint32_t address = 0;
  std::uint32_t base = 0;
  for (int i = 0; text.size() < (3u << 20); ++i) {
    const std::uint8_t count = static_cast<std::uint8_t>(1 + i % 37);
    if ((address & 0xFFFF) + count > 0x10000) {
      address = (address & 0xFFFF0000u) + 0x10000;
      expected.resize(address, 0xFF);
    }
    if ((address & 0xFFFF0000u) != base) {
      base = address & 0xFFFF0000u;
      text += HexRecordLine(
                  4, 0,
                  {static_cast<std::uint8_t>(base >> 24), static_cast<std::uint8_t>(base >> 16)}) +
              "\r\n";
    }
    const std::vector<std::uint8_t> data = TestBytes(count, i * 7);
    text += HexRecordLine(0, static_cast<std::uint16_t>(address), data) + (i % 3 ? "\r\n" : "\n");
    expected.insert(expected.end(), data.begin(), data.end());
    address += count;
  }
  const Loaded loaded = Load(WriteText("large.hex", text));
  ASSERT_TRUE(loaded.ok) << loaded.message;
  ASSERT_EQ(loaded.image.size(), expected.size());
  const auto diff = std::mismatch(loaded.image.begin(), loaded.image.end(), expected.begin());
  EXPECT_EQ(diff.first - loaded.image.begin(), loaded.image.end() - loaded.image.begin())
      << "first difference";
}

// The loader reads 1 MiB at a time; a CR that ends one read and the LF that
// starts the next make one line break, not a blank line.
TEST(LoadHexFile, JoinsALineBreakSplitBetweenReads) {
  const std::size_t chunk = 1u << 20;
  std::string text;
  while (chunk - text.size() > 250)
    text += HexRecordLine(0, 0, std::vector<std::uint8_t>(100, 0x11)) + "\n";
  if ((chunk - text.size()) % 2 != 0) text += HexRecordLine(0, 0, {0x11}) + "\r\n";
  const std::size_t dataBytes = (chunk - text.size() - 12) / 2;
  text += HexRecordLine(0, 0x100, std::vector<std::uint8_t>(dataBytes, 0x22)) + "\r";
  ASSERT_EQ(text.size(), chunk);
  text += "\n" + HexRecordLine(0, 0x200, {0x33}) + "\n";

  const Loaded loaded = Load(WriteText("split.hex", text));
  ASSERT_TRUE(loaded.ok) << loaded.message;
  ASSERT_EQ(loaded.image.size(), 0x201u);
  EXPECT_EQ(loaded.image[0x100], 0x22);
  EXPECT_EQ(loaded.image[0x200], 0x33);
}

TEST(LoadHexFile, BoundsTheImageTo16MiB) {
  // Data ending exactly at 16 MiB loads.
  const std::string last =
      HexRecordLine(4, 0, {0x00, 0xFF}) + "\n" + HexRecordLine(0, 0xFFFF, {0x5A}) + "\n";
  const Loaded atLimit = Load(WriteText("limit.hex", last));
  ASSERT_TRUE(atLimit.ok) << atLimit.message;
  EXPECT_EQ(atLimit.image.size(), kHexImageMaxSize);
  EXPECT_EQ(atLimit.image.back(), 0x5A);

  // One byte further is refused with a message, before any image exists.
  const std::string beyond =
      HexRecordLine(4, 0, {0x01, 0x00}) + "\n" + HexRecordLine(0, 0x0000, {0x5A}) + "\n";
  const Loaded refused = Load(WriteText("beyond.hex", beyond));
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.message.find("too large"), std::string::npos) << refused.message;
}

TEST(LoadHexFile, RefusesARecordRunningPastTheAddressRange) {
  const std::string text = HexRecordLine(4, 0, {0xFF, 0xFF}) + "\n" +
                           HexRecordLine(0, 0xFFF0, std::vector<std::uint8_t>(0x20, 1)) + "\n";
  const Loaded loaded = Load(WriteText("wrap.hex", text));
  EXPECT_FALSE(loaded.ok);
  EXPECT_EQ(loaded.message, "File format error!");
}

TEST(LoadHexFile, RefusesAnythingButARegularFileWithoutWaiting) {
  const HexImage earlier = std::make_shared<const std::vector<std::uint8_t>>(3, 1);
  for (const SpecialFile& c : MakeSpecialFiles(".hex")) {
    HexImage image = earlier;
    std::string message;
    HexRecordList records;
    // Opening a named pipe for reading can wait for a writer, so the call runs inside a helper
    // that keeps the test from hanging on it.
    const bool loaded = LoadWithoutBlockingOn(
        "pipe.hex", [&] { return LoadHexFile(c.name, records, image, message); });
    EXPECT_FALSE(loaded) << c.name;
    EXPECT_EQ(message, "Cannot load " + c.name + ": " + c.kind + ", not a regular file!");
    EXPECT_EQ(image, earlier) << c.name;
  }
}

// Characters after the checksum are ignored, but no line may be longer than
// the longest record: an end record whose byte count says 255.
TEST(LoadHexFile, RefusesALineLongerThanTheLongestRecord) {
  const std::string data = HexRecordLine(0, 0, {0x5A});
  const std::string longestEnd = HexRecordLine(1, 0, std::vector<std::uint8_t>(255, 0));
  ASSERT_EQ(longestEnd.size(), kHexLineMaxLength);
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"the longest record", data + "\n" + longestEnd + "\n", true},
      {"trailing characters up to the limit",
       data + std::string(kHexLineMaxLength - data.size(), ' ') + "\n", true},
      {"one character more", data + std::string(kHexLineMaxLength + 1 - data.size(), ' '), false},
      {"a line running across reads", data + std::string(3u << 20, '0') + "\n", false},
  };
  for (const Case& c : cases) {
    const Loaded loaded = Load(WriteText("long.hex", c.text));
    EXPECT_EQ(loaded.ok, c.ok) << c.what << ": " << loaded.message;
    if (c.ok) {
      EXPECT_EQ(loaded.image, std::vector<std::uint8_t>{0x5A}) << c.what;
    } else {
      EXPECT_EQ(loaded.message, "File format error!") << c.what;
    }
  }
}

// A sparse file costs no disk space; reading it whole would cost a
// terabyte of memory.
TEST(LoadHexFile, RefusesAHugeFileWithoutLineBreaksAtOnce) {
  std::ofstream("huge.hex").close();
  std::error_code error;
  std::filesystem::resize_file("huge.hex", 1ull << 40, error);
  // Not every file system can make a file of this size; the test is then skipped and not failed.
  if (error) GTEST_SKIP() << "no sparse file of 1 TiB here: " << error.message();
  const Loaded loaded = Load("huge.hex");
  EXPECT_FALSE(loaded.ok);
  EXPECT_EQ(loaded.message, "File format error!");
}

// A data record may hold no bytes; it still counts for the image's end.
TEST(LoadHexFile, TakesDataRecordsWithoutBytes) {
  HexRecordList records;
  // The first record has no bytes but address 1, so the image ends at 1 and holds a single filler
  // byte at address 0. The second, at address 0, does not shorten it.
  const Loaded loaded = Load(WriteText("empty.hex", ":00000100FF\n:0000000000\n"), records);
  ASSERT_TRUE(loaded.ok) << loaded.message;
  EXPECT_EQ(loaded.image, std::vector<std::uint8_t>{0xFF});
  ASSERT_EQ(records.Count(), 2u);
  EXPECT_EQ(records.At(0).address, 1u);
  EXPECT_EQ(records.At(1).byteCount, 0);
}

TEST(ParseHexLine, ReadsEachRecordType) {
  struct Case {
    const char* line;
    bool ok;
    std::uint8_t type;
    std::uint32_t address;
    std::uint8_t count;
  };
  // For base records the address is the plain 16-bit value, so the type 2 line gives 0x1000 and
  // not 0x10000; applying it is left to the file loader. End records leave the address at
  // 0xFFFFFFFF. The end record with AA BB has checksum FD, which covers only 02 and 01.
  const Case cases[] = {
      {":0400100012345678D8", true, 0x00, 0x0010, 4},
      {":0400100012345678D8trailing", true, 0x00, 0x0010, 4},  // after the checksum: ignored
      {":00000001FF", true, 0x01, 0xFFFFFFFF, 0},
      {":02000001AABBFD", true, 0x01, 0xFFFFFFFF, 2},  // end-record data not summed
      {":020000040001F9", true, 0x04, 0x0001, 2},
      {":000000040001FB", true, 0x04, 0x0001, 2},  // value read whatever the count says
      {":020000021000EC", true, 0x02, 0x1000, 2},
      {":0000000100", false, 0, 0, 0},         // checksum wrong
      {":00000001F", false, 0, 0, 0},          // shorter than 10 characters
      {"00000001FF0", false, 0, 0, 0},         // no colon
      {":0400100012345678", false, 0, 0, 0},   // ends before the checksum
      {":04001000123456", false, 0, 0, 0},     // ends inside the data
      {":0400100012345678D", false, 0, 0, 0},  // half a checksum
      {":02000004000", false, 0, 0, 0},        // half a base value
  };
  for (const Case& c : cases) {
    THexRecord record;
    ASSERT_EQ(ParseHexLine(c.line, record), c.ok) << c.line;
    // After a refusal the record's fields are not compared, so callers should not rely on them.
    if (!c.ok) continue;
    EXPECT_EQ(record.recordType, c.type) << c.line;
    EXPECT_EQ(record.address, c.address) << c.line;
    EXPECT_EQ(record.byteCount, c.count) << c.line;
  }
}

TEST(ParseHexLine, StoresDataAndLeavesTheRestOfANewRecordBlank) {
  THexRecord record;
  EXPECT_EQ(record.recordType, 0xFF);
  ASSERT_TRUE(ParseHexLine(":0400100012345678D8", record));
  EXPECT_EQ(record.dataBytes[0], 0x12);
  EXPECT_EQ(record.dataBytes[3], 0x78);
  EXPECT_EQ(record.dataBytes[4], 0xFF);
  EXPECT_EQ(record.dataBytes[127], 0xFF);

  THexRecord full;
  const std::string line = HexRecordLine(0, 0x1234, std::vector<std::uint8_t>(128, 0x3C));
  ASSERT_TRUE(ParseHexLine(line, full));
  EXPECT_EQ(full.byteCount, 128);
  EXPECT_EQ(full.dataBytes[127], 0x3C);
}
