// CalcCrc16 against the standard check value and against a bit-wise
// reference written from the polynomial alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "crc16.h"

namespace {

// Bit at a time: reflected polynomial 0xA001, initial 0xFFFF, no final XOR.
std::uint16_t BitwiseCrc16(const std::uint8_t* data, std::size_t length) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < length; ++i) {
    // The byte goes into the low half because the polynomial is reflected and bits leave at the
    // low end.
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // The first digit '1' (0x31) turns 0xFFFF into 0xFFCE. Bit 0 is clear, so the first step
      // gives 0x7FE7; now it is set, so the next gives 0x3FF3 ^ 0xA001 = 0x9FF2.
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

TEST(OpsCrc16, CheckValueOfTheNineDigits) {
  const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(quarnel::CalcCrc16(digits, sizeof digits), 0x4B37);
}

TEST(OpsCrc16, NoBytesGiveTheInitialValue) { EXPECT_EQ(quarnel::CalcCrc16(nullptr, 0), 0xFFFF); }

TEST(OpsCrc16, EveryTableEntryIsTheCrcOfItsIndex) {
  for (int i = 0; i < 256; ++i) {
    // Starts from the bare index, without 0xFFFF. Index 1 ends as 0xC0C1, so the low table holds
    // 0xC1 and the high table 0xC0.
    std::uint16_t entry = static_cast<std::uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      entry = (entry & 1) ? static_cast<std::uint16_t>((entry >> 1) ^ 0xA001)
                          : static_cast<std::uint16_t>(entry >> 1);
    }
    EXPECT_EQ(quarnel::kCrc16LowTable[i], entry & 0xFF) << "index " << i;
    EXPECT_EQ(quarnel::kCrc16HighTable[i], entry >> 8) << "index " << i;
  }
}

TEST(OpsCrc16, MatchesTheBitwiseReferenceOnRandomData) {
  std::mt19937 random(20161);
  std::uniform_int_distribution<int> byte(0, 255);
  // Ends at 65535, the largest length the 16-bit parameter can carry.
  for (std::size_t length : {1u, 2u, 63u, 512u, 4097u, 65535u}) {
    std::vector<std::uint8_t> data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(byte(random));
    EXPECT_EQ(quarnel::CalcCrc16(data.data(), static_cast<std::uint16_t>(length)),
              BitwiseCrc16(data.data(), length))
        << "length " << length;
  }
}

}  // namespace
