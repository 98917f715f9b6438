#pragma once
// One parsed Intel HEX line and the limits of the HEX loader.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

inline constexpr std::uint8_t kHexRecordData = 0x00;
inline constexpr std::uint8_t kHexRecordEnd = 0x01;
inline constexpr std::uint8_t kHexRecordSegment = 0x02;
inline constexpr std::uint8_t kHexRecordLinear = 0x04;
inline constexpr std::size_t kHexRecordMaxData = 128;
// The longest record: an end record whose byte count says 255, ':' and 260
// digit pairs. A longer line is a format error, whatever follows its checksum.
inline constexpr std::size_t kHexLineMaxLength = 1 + 2 * (1 + 2 + 1 + 255 + 1);

// Largest image a load builds: the reach of the flash programmer's 24-bit
// addresses. Larger images are refused before anything is allocated.
inline constexpr std::uint32_t kHexImageMaxSize = 16u * 1024u * 1024u;

// One parsed HEX line. A new record is all 0xFF bytes, so `recordType` reads
// 0xFF while nothing has been parsed into it.
struct THexRecord {
  std::uint32_t address;                      // absolute address (data) or 16-bit value (02/04)
  std::uint8_t byteCount;                     // data bytes held, at most 128
  std::uint8_t dataBytes[kHexRecordMaxData];  // the data bytes
  std::uint8_t recordType;                    // 0x00, 0x01, 0x02, 0x04; 0xFF when unparsed

  THexRecord() : address(0xFFFFFFFFu), byteCount(0xFF), recordType(0xFF) {
    std::fill(std::begin(dataBytes), std::end(dataBytes), std::uint8_t{0xFF});
  }
};
