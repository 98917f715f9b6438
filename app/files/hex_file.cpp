#include "files/hex_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "files/load_file.h"
#include "text/text_helpers.h"

namespace {

constexpr std::size_t kReadChunk = 1u << 20;  // bytes read from the file per call

// Digit values by character, 0xFF for characters that are not hexadecimal
// digits; the same verdicts as HexCharToNibble, one lookup per character.
constexpr std::array<std::uint8_t, 256> MakeDigitTable() {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    std::uint8_t value = 0xFF;
    HexCharToNibble(static_cast<std::uint8_t>(c), value);
    table[static_cast<std::size_t>(c)] = value;
  }
  return table;
}
constexpr std::array<std::uint8_t, 256> kDigitValue = MakeDigitTable();

// One byte field at `at`, two digits, high digit first; the caller has
// checked that both characters lie within the line.
inline bool DecodeHexByte(const char* at, std::uint8_t& byte) {
  const std::uint8_t high = kDigitValue[static_cast<std::uint8_t>(at[0])];
  const std::uint8_t low = kDigitValue[static_cast<std::uint8_t>(at[1])];
  if ((high | low) & 0xF0) return false;
  byte = static_cast<std::uint8_t>(high << 4 | low);
  return true;
}

// A byte field at `pos`; the end of the text is not a digit, so a line that
// ends inside the field fails here.
inline bool ReadHexByte(std::string_view line, std::size_t pos, std::uint8_t& byte) {
  return pos + 1 < line.size() && DecodeHexByte(line.data() + pos, byte);
}

std::string SystemReason(int error) { return std::strerror(error); }

// Loader state across the lines of one file.
struct HexLoad {
  explicit HexLoad(HexRecordList& list) : records(list) {}

  HexRecordList& records;
  std::uint32_t base = 0;        // from the last 02 or 04 record
  std::uint64_t highestEnd = 0;  // highest address + byteCount of the data records
  bool ended = false;            // an end-of-file record was read
  std::string message;           // why the load failed

  // False ends the load with `message` set.
  bool TakeLine(std::string_view line) {
    THexRecord record;
    if (!ParseHexLine(line, record)) {
      message = "File format error!";
      return false;
    }
    switch (record.recordType) {
      case kHexRecordData: {
        const std::uint64_t address = std::uint64_t{base} + record.address;
        const std::uint64_t end = address + record.byteCount;
        if (end > 0x100000000ull) {
          // The record would run past the 32-bit address range.
          message = "File format error!";
          return false;
        }
        if (end > kHexImageMaxSize) {
          char text[160];
          std::snprintf(
              text, sizeof text,
              "HEX image too large: data at 0x%08llX, at most %u bytes (16 MiB) can be loaded!",
              static_cast<unsigned long long>(address), kHexImageMaxSize);
          message = text;
          return false;
        }
        record.address = static_cast<std::uint32_t>(address);
        records.Append(record);
        if (end > highestEnd) highestEnd = end;
        return true;
      }
      case kHexRecordEnd:
        ended = true;
        return true;
      case kHexRecordSegment:
        base = record.address * 16u;
        return true;
      case kHexRecordLinear:
        base = record.address * 65536u;
        return true;
      default:
        message = "File format error!";
        return false;
    }
  }
};

}  // namespace

bool ParseHexLine(std::string_view line, THexRecord& record) {
  if (line.size() < 10 || line[0] != ':') return false;
  std::uint8_t count = 0;
  std::uint8_t offsetHigh = 0;
  std::uint8_t offsetLow = 0;
  std::uint8_t type = 0;
  if (!ReadHexByte(line, 1, count) || !ReadHexByte(line, 3, offsetHigh) ||
      !ReadHexByte(line, 5, offsetLow) || !ReadHexByte(line, 7, type))
    return false;
  std::uint8_t sum = static_cast<std::uint8_t>(count + offsetHigh + offsetLow + type);
  std::size_t checksumPos = 0;
  switch (type) {
    case kHexRecordData: {
      if (count > kHexRecordMaxData) return false;
      // Data and checksum must lie within the line; checked once here.
      if (line.size() < 9 + 2 * std::size_t{count} + 2) return false;
      const char* digits = line.data() + 9;
      for (std::size_t k = 0; k < count; ++k, digits += 2) {
        std::uint8_t byte = 0;
        if (!DecodeHexByte(digits, byte)) return false;
        record.dataBytes[k] = byte;
        sum = static_cast<std::uint8_t>(sum + byte);
      }
      record.byteCount = count;
      record.address = static_cast<std::uint32_t>(offsetHigh << 8 | offsetLow);
      checksumPos = 9 + 2 * std::size_t{count};
      break;
    }
    case kHexRecordEnd:
      // Data digits of a non-empty end record are skipped, not summed.
      record.byteCount = count;
      checksumPos = 9 + 2 * std::size_t{count};
      break;
    case kHexRecordSegment:
    case kHexRecordLinear: {
      std::uint8_t high = 0;
      std::uint8_t low = 0;
      if (!ReadHexByte(line, 9, high) || !ReadHexByte(line, 11, low)) return false;
      sum = static_cast<std::uint8_t>(sum + high + low);
      record.byteCount = 2;
      record.dataBytes[0] = high;
      record.dataBytes[1] = low;
      record.address = static_cast<std::uint32_t>(high << 8 | low);
      checksumPos = 13;
      break;
    }
    default:
      return false;
  }
  std::uint8_t checksum = 0;
  if (!ReadHexByte(line, checksumPos, checksum)) return false;
  if (static_cast<std::uint8_t>(sum + checksum) != 0) return false;
  record.recordType = type;
  return true;
}

void ClearHexRecords(HexRecordList& records) { records.Clear(); }

bool LoadHexFile(const std::string& fileName, HexRecordList& records, HexImage& image,
                 std::string& message) {
  int fd = -1;
  std::uint64_t size = 0;
  switch (OpenLoadFile(fileName, fd, size, message)) {
    case LoadOpen::kOpened:
      break;
    case LoadOpen::kMissing:
      message = fileName + " no exist!";
      return false;
    case LoadOpen::kNotRegular:
    case LoadOpen::kFailed:
      return false;
  }

  ClearHexRecords(records);
  // Every record takes at least 11 characters of the file; the room is
  // bounded, since a large file may well be refused at its first line.
  records.Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size / 11, kHexImageMaxSize)));

  HexLoad load(records);
  // A small file needs no full chunk; one byte more than its size sees the
  // end of the file in the first read.
  const std::size_t chunkSize =
      static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, size + 1));
  const std::unique_ptr<char[]> chunk(new char[chunkSize]);
  std::string carry;  // the start of a line cut by the end of a chunk
  bool failed = false;
  bool pendingCr = false;  // the previous chunk ended in CR: a following LF closes nothing
  for (;;) {
    const ssize_t got = ::read(fd, chunk.get(), chunkSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      message = "Cannot read file " + fileName + ": " + SystemReason(errno);
      failed = true;
      break;
    }
    if (got == 0) break;
    std::string_view text(chunk.get(), static_cast<std::size_t>(got));
    std::size_t pos = 0;
    if (pendingCr && text.front() == '\n') pos = 1;
    pendingCr = false;
    while (!load.ended && !failed) {
      // A line ends at CR, LF or CR LF.
      const char* from = text.data() + pos;
      const auto rest = text.size() - pos;
      const char* lf = static_cast<const char*>(std::memchr(from, '\n', rest));
      const std::size_t untilLf = lf != nullptr ? static_cast<std::size_t>(lf - from) : rest;
      const char* cr = static_cast<const char*>(std::memchr(from, '\r', untilLf));
      const std::size_t stop =
          pos + (cr != nullptr ? static_cast<std::size_t>(cr - from) : untilLf);
      if (carry.size() + (stop - pos) > kHexLineMaxLength) {
        load.message = "File format error!";
        failed = true;
        break;
      }
      if (stop == text.size()) {
        carry.append(text.substr(pos));
        break;
      }
      std::string_view line = text.substr(pos, stop - pos);
      if (!carry.empty()) {
        carry.append(line);
        line = carry;
      }
      failed = !load.TakeLine(line);
      carry.clear();
      pos = stop + 1;
      if (text[stop] == '\r') {
        if (pos < text.size() && text[pos] == '\n')
          ++pos;
        else if (pos == text.size())
          pendingCr = true;
      }
    }
    if (load.ended || failed) break;
  }
  ::close(fd);
  // The last line needs no line break.
  if (!failed && !load.ended && !carry.empty()) failed = !load.TakeLine(carry);
  if (failed) {
    if (message.empty()) message = load.message;
    return false;
  }
  if (load.highestEnd == 0) {
    message = "File format error!";
    return false;
  }
  HexImage built = records.Image();
  if (!built) {
    message = "Out of memory for the HEX image!";
    return false;
  }
  image = std::move(built);
  return true;
}
