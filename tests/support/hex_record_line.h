// Builds one Intel HEX record line (without its line end) for test files.
#ifndef PLOVIX_TESTS_HEX_RECORD_LINE_H
#define PLOVIX_TESTS_HEX_RECORD_LINE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

inline std::string HexRecordLine(std::uint8_t type, std::uint16_t offset,
                                 const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()),
                                     static_cast<std::uint8_t>(offset >> 8),
                                     static_cast<std::uint8_t>(offset), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  bytes.push_back(static_cast<std::uint8_t>(0x100 - sum));
  std::string line = ":";
  char pair[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    line += pair;
  }
  return line;
}

#endif  // PLOVIX_TESTS_HEX_RECORD_LINE_H
