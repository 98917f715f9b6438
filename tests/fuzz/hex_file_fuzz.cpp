// The Intel HEX loader on whole files, against a plain reading of the
// format rules:
//
// - the loader's result (image, records kept, message) is what the rules
//   give for the input's lines;
// - the same lines with LF, CR LF or CR line ends load alike, and so do
//   they behind 1 MiB of lines that change nothing, which moves the loader's
//   read boundary into the input;
// - on failure the image handed in, all that the write editor would take,
//   is untouched.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/hex_file.h"

namespace {

std::string workDir;

// ---- The format rules, read plainly --------------------------------------

struct Record {
  std::uint8_t type;
  std::uint16_t offset;  // data records: the address offset; 02/04: the value
  std::vector<std::uint8_t> data;
};

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte field at `pos`, or -1 when the line ends first or a character is
// no hexadecimal digit.
int ByteAt(const std::string& line, std::size_t pos) {
  if (pos + 1 >= line.size()) return -1;
  const int high = Digit(line[pos]);
  const int low = Digit(line[pos + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

std::optional<Record> ParseRecord(const std::string& line) {
  if (line.size() < 10 || line[0] != ':') return std::nullopt;
  const int count = ByteAt(line, 1);
  const int high = ByteAt(line, 3);
  const int low = ByteAt(line, 5);
  const int type = ByteAt(line, 7);
  if (count < 0 || high < 0 || low < 0 || type < 0) return std::nullopt;
  int sum = count + high + low + type;
  Record record{static_cast<std::uint8_t>(type), static_cast<std::uint16_t>(high * 256 + low), {}};
  std::size_t checksumAt = 0;
  if (type == 0x00) {
    if (count > 128) return std::nullopt;
    for (int k = 0; k < count; ++k) {
      const int byte = ByteAt(line, 9 + 2 * static_cast<std::size_t>(k));
      if (byte < 0) return std::nullopt;
      record.data.push_back(static_cast<std::uint8_t>(byte));
      sum += byte;
    }
    checksumAt = 9 + 2 * static_cast<std::size_t>(count);
  } else if (type == 0x01) {
    checksumAt = 9 + 2 * static_cast<std::size_t>(count);  // its data is not read
  } else if (type == 0x02 || type == 0x04) {
    const int valueHigh = ByteAt(line, 9);
    const int valueLow = ByteAt(line, 11);
    if (valueHigh < 0 || valueLow < 0) return std::nullopt;
    sum += valueHigh + valueLow;
    record.offset = static_cast<std::uint16_t>(valueHigh * 256 + valueLow);
    checksumAt = 13;
  } else {
    return std::nullopt;
  }
  const int checksum = ByteAt(line, checksumAt);
  if (checksum < 0 || (sum + checksum) % 256 != 0) return std::nullopt;
  return record;
}

struct DataRecord {
  std::uint32_t address;
  std::vector<std::uint8_t> data;
};

struct Outcome {
  bool ok = false;
  std::string message;              // on failure; "too large" stands for the image bound
  std::vector<DataRecord> records;  // the data records kept
  std::vector<std::uint8_t> image;
};

// A line ends at CR, LF or CR LF; the last line needs no line end.
std::vector<std::string> SplitLines(const std::string& text, bool* endsWithBreak) {
  std::vector<std::string> lines;
  std::string line;
  bool broken = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      line += c;
      broken = false;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    lines.push_back(line);
    line.clear();
    broken = true;
  }
  if (!line.empty()) lines.push_back(line);
  *endsWithBreak = broken;
  return lines;
}

Outcome Expected(const std::vector<std::string>& lines) {
  Outcome outcome;
  const std::string formatError = "File format error!";
  std::uint32_t base = 0;
  std::uint64_t highestEnd = 0;
  for (const std::string& line : lines) {
    const std::optional<Record> record =
        line.size() > kHexLineMaxLength ? std::nullopt : ParseRecord(line);
    if (!record) {
      outcome.message = formatError;
      return outcome;
    }
    if (record->type == 0x01) break;
    if (record->type == 0x02) {
      base = record->offset * 16u;
      continue;
    }
    if (record->type == 0x04) {
      base = record->offset * 65536u;
      continue;
    }
    const std::uint64_t address = std::uint64_t{base} + record->offset;
    const std::uint64_t end = address + record->data.size();
    if (end > 0x100000000ull) {
      outcome.message = formatError;
      return outcome;
    }
    if (end > kHexImageMaxSize) {
      outcome.message = "too large";
      return outcome;
    }
    outcome.records.push_back({static_cast<std::uint32_t>(address), record->data});
    if (end > highestEnd) highestEnd = end;
  }
  if (highestEnd == 0) {
    outcome.message = formatError;
    return outcome;
  }
  outcome.ok = true;
  outcome.image.assign(static_cast<std::size_t>(highestEnd), 0xFF);
  for (const DataRecord& record : outcome.records) {
    std::copy(record.data.begin(), record.data.end(), outcome.image.begin() + record.address);
  }
  return outcome;
}

// ---- The loader ------------------------------------------------------------

// Loads the file made of `parts`.
Outcome Load(std::initializer_list<std::string_view> parts) {
  const std::string path = workDir + "/input.hex";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string_view part : parts)
      out.write(part.data(), static_cast<std::streamsize>(part.size()));
    if (!out) std::abort();
  }
  HexRecordList records;
  const HexImage earlier = std::make_shared<const std::vector<std::uint8_t>>(1, 0x42);
  HexImage image = earlier;
  Outcome outcome;
  outcome.ok = LoadHexFile(path, records, image, outcome.message);
  if (outcome.ok) {
    if (!image) std::abort();
    outcome.image = *image;
    outcome.message.clear();
  } else if (image != earlier || *image != std::vector<std::uint8_t>(1, 0x42)) {
    std::fprintf(stderr, "a failed load changed the image it was handed\n");
    std::abort();
  }
  if (outcome.message.rfind("HEX image too large", 0) == 0) outcome.message = "too large";
  for (std::size_t i = 0; i < records.Count(); ++i) {
    const THexRecord record = records.At(i);
    outcome.records.push_back(
        {record.address, {record.dataBytes, record.dataBytes + record.byteCount}});
  }
  return outcome;
}

bool Same(const Outcome& a, const Outcome& b) {
  if (a.ok != b.ok || a.message != b.message || a.image != b.image ||
      a.records.size() != b.records.size())
    return false;
  for (std::size_t i = 0; i < a.records.size(); ++i) {
    if (a.records[i].address != b.records[i].address || a.records[i].data != b.records[i].data)
      return false;
  }
  return true;
}

void Check(const char* what, const Outcome& expected, const Outcome& got) {
  if (Same(expected, got)) return;
  std::fprintf(stderr,
               "%s: expected ok=%d \"%s\" %zu records, image %zu bytes; got ok=%d \"%s\" %zu "
               "records, image %zu bytes\n",
               what, expected.ok, expected.message.c_str(), expected.records.size(),
               expected.image.size(), got.ok, got.message.c_str(), got.records.size(),
               got.image.size());
  std::abort();
}

std::string Join(const std::vector<std::string>& lines, const char* end, bool endsWithBreak) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || endsWithBreak) text += end;
  }
  return text;
}

// Segment records of value 0 set the base the load starts with, and
// characters after a checksum are ignored, so these lines change nothing.
// They are as long as lines may be, so there are few of them; the full
// lines are made once.
const std::string kNeutralRecord = ":020000020000FC";

const std::string& NeutralFullLines() {
  static const std::string lines = [] {
    const std::string line =
        kNeutralRecord + std::string(kHexLineMaxLength - kNeutralRecord.size(), ' ') + "\n";
    std::string text;
    while (text.size() < (1u << 20)) text += line;
    return text;
  }();
  return lines;
}

// `length` bytes of neutral lines, as a run of full lines and a tail.
std::pair<std::string_view, std::string> NeutralLines(std::size_t length) {
  const std::size_t lineSize = kHexLineMaxLength + 1;
  std::size_t full = 0;
  while (length - full > 2 * lineSize) full += lineSize;
  // The rest, at least two records and at most two full lines, in two lines.
  const std::size_t rest = length - full;
  std::string tail;
  for (const std::size_t part : {rest / 2, rest - rest / 2})
    tail += kNeutralRecord + std::string(part - kNeutralRecord.size() - 1, ' ') + "\n";
  return {std::string_view(NeutralFullLines()).substr(0, full), tail};
}

void RemoveWorkDir() { std::filesystem::remove_all(workDir); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In the working directory, which run-fuzz.sh removes also after a crash.
  char dir[] = "hex-fuzz.XXXXXX";
  if (::mkdtemp(dir) == nullptr) std::abort();
  workDir = std::filesystem::absolute(dir).string();
  std::atexit(RemoveWorkDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool endsWithBreak = false;
  const std::vector<std::string> lines = SplitLines(text, &endsWithBreak);
  const Outcome expected = Expected(lines);
  Check("as given", expected, Load({text}));
  Check("LF", expected, Load({Join(lines, "\n", endsWithBreak)}));
  Check("CR LF", expected, Load({Join(lines, "\r\n", endsWithBreak)}));
  Check("CR", expected, Load({Join(lines, "\r", endsWithBreak)}));

  // The loader reads 1 MiB at a time; the first byte picks where in the
  // input that boundary falls.
  const std::size_t cut = size == 0 ? 0 : data[0] % (std::min<std::size_t>(size, 4096) + 1);
  const auto [fullLines, tail] = NeutralLines((1u << 20) - cut);
  Check("across a read boundary", expected, Load({fullLines, tail, text}));
  return 0;
}
