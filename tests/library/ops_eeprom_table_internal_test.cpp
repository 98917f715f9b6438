// The EEPROM chip table and the split of a memory address into block bits
// and address bytes.
#include <gtest/gtest.h>

#include "eeprom_table.h"

namespace {

TEST(OpsEepromTable, PageSizesOfEveryChipType) {
  const std::uint16_t expected[EEPROM_CHIP_TYPES] = {8,  8,  16,  16,  16,  32,  32,
                                                     64, 64, 128, 256, 256, 256, 256};
  for (int type = 0; type < EEPROM_CHIP_TYPES; ++type) {
    EXPECT_EQ(quarnel::EepromPageSize[type], expected[type]) << "chip type " << type;
  }
}

struct AddressCase {
  std::uint16_t pageSize;
  std::uint32_t memAddress;
  std::uint8_t slaveByte;
  std::uint8_t count;
  std::uint8_t high;  // first address byte
  std::uint8_t low;   // second address byte (two-byte types only)
};

TEST(OpsEepromTable, BlockBitsAndAddressBytes) {
  const AddressCase cases[] = {
      {16, 0x3F0, 0xA6, 1, 0xF0, 0},        // 24C16, block 3
      {16, 0x0F8, 0xA0, 1, 0xF8, 0},        // 24C16, block 0
      {16, 0x100, 0xA2, 1, 0x00, 0},        // 24C16, block 1
      {8, 0x7FF, 0xAE, 1, 0xFF, 0},         // bits 8-10 all set
      {256, 0x1FF00, 0xA2, 2, 0xFF, 0x00},  // 24C1024, bit 16 set
      {256, 0x7FFFF, 0xAE, 2, 0xFF, 0xFF},  // bits 16-18 all set
      {32, 0x0ABC, 0xA0, 2, 0x0A, 0xBC},    // 24C32, no block bits
  };
  for (const AddressCase& c : cases) {
    const quarnel::EepromAddress a = quarnel::EepromAddressFor(0xA0, c.pageSize, c.memAddress);
    SCOPED_TRACE(testing::Message()
                 << "page " << c.pageSize << " address 0x" << std::hex << c.memAddress);
    EXPECT_EQ(a.slaveByte, c.slaveByte);
    ASSERT_EQ(a.addressCount, c.count);
    EXPECT_EQ(a.bytes[0], c.high);
    if (c.count == 2) {
      EXPECT_EQ(a.bytes[1], c.low);
    }
  }
}

}  // namespace
