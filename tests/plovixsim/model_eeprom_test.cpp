// 24Cxx EEPROM models driven through the I2C bus as a master would.
#include <gtest/gtest.h>

#include <memory>

#include "plovixsim/eeprom_24cxx.h"
#include "plovixsim/i2c_bus.h"
#include "test_bytes.h"

namespace plovixsim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The master's side of a 24Cxx transfer: slave byte with block bits and one
// or two address bytes, exactly as the datasheets lay them out.
class EepromMaster {
 public:
  // The bus takes ownership of the chip, so `chip_` is a plain pointer taken before the move. It
  // stays usable for looking into the memory as long as `bus_` holds the chip. `part_` refers to
  // the entry in the parts table and is not a copy.
  EepromMaster(int type, std::uint8_t address = 0xA0)
      : part_(kEepromParts[static_cast<std::size_t>(type)]) {
    auto chip = std::make_unique<Eeprom24cxx>(part_, address);
    chip_ = chip.get();
    EXPECT_TRUE(bus_.Attach(std::move(chip)));
    base_ = address;
  }

  // Shifts the address bits above the address bytes into slave bits 1 to 3. With one address byte,
  // 0x3F0 >> 7 is 7, and masking with 0x0E leaves 6, so 0xA0 becomes 0xA6. With two, 0x1FF00 >> 15
  // is 3, masked to 2, so the slave byte is 0xA2. The mask also removes the bit that belongs to
  // the address byte itself.
  std::uint8_t SlaveFor(std::uint32_t memAddress) const {
    const int shift = part_.addressBytes == 1 ? 7 : 15;
    return static_cast<std::uint8_t>(base_ | ((memAddress >> shift) & 0x0E));
  }

  // Leaves the transfer open on success and on failure, so the caller must go on with data or a
  // repeated START and finish with Stop. The high address byte goes first and is sent only to
  // chips with two.
  bool SendAddress(std::uint32_t memAddress) {
    if (!bus_.Start(SlaveFor(memAddress))) return false;
    if (part_.addressBytes == 2 && !bus_.WriteByte(static_cast<std::uint8_t>(memAddress >> 8))) {
      return false;
    }
    return bus_.WriteByte(static_cast<std::uint8_t>(memAddress));
  }

  // After the first byte without an acknowledge no more data is sent, but Stop is still issued, so
  // the bus is free for the next transfer. Stop is also what makes the chip program the bytes it
  // has collected.
  bool Write(std::uint32_t memAddress, const Bytes& data) {
    bool ok = SendAddress(memAddress);
    for (std::uint8_t byte : data) ok = ok && bus_.WriteByte(byte);
    bus_.Stop();
    return ok;
  }

  // Sets the address counter with a write that carries no data, then turns the bus round with a
  // repeated START whose lowest bit asks for a read. If a byte is not acknowledged, the result is
  // empty, so a comparison with expected data fails.
  Bytes Read(std::uint32_t memAddress, std::size_t length) {
    Bytes data;
    if (SendAddress(memAddress) && bus_.Start(SlaveFor(memAddress) | 1)) {
      for (std::size_t i = 0; i < length; ++i) data.push_back(bus_.ReadByte());
    }
    bus_.Stop();
    return data;
  }

  // Writes `data` page by page from `memAddress`, as the library does.
  void WritePaged(std::uint32_t memAddress, const Bytes& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      // Bytes left in the current page. With 16-byte pages and address 237 this is 3, so the first
      // chunk ends at the page boundary. A longer chunk would wrap to the start of the page. Each
      // chunk works out its own slave byte, which also carries the write across block boundaries.
      const std::uint32_t room = part_.pageSize - (memAddress + done) % part_.pageSize;
      const std::size_t chunk = std::min<std::size_t>(room, data.size() - done);
      ASSERT_TRUE(Write(static_cast<std::uint32_t>(memAddress + done),
                        Bytes(data.begin() + static_cast<long>(done),
                              data.begin() + static_cast<long>(done + chunk))));
      done += chunk;
    }
  }

  const EepromPart& part_;
  I2cBus bus_;
  Eeprom24cxx* chip_ = nullptr;
  std::uint8_t base_ = 0;
};

TEST(EepromParts, EveryEntryIsAConsistentChip) {
  const std::uint32_t sizes[] = {128,   256,   512,   1024,   2048,   4096,  8192,
                                 16384, 32768, 65536, 131072, 262144, 524288};
  const char* names[] = {"24C01",  "24C02",  "24C04",  "24C08",   "24C16",   "24C32",  "24C64",
                         "24C128", "24C256", "24C512", "24C1024", "24C2048", "24C4096"};
  for (int type = 0; type < kEepromPartCount; ++type) {
    const EepromPart& part = kEepromParts[static_cast<std::size_t>(type)];
    SCOPED_TRACE(part.name);
    EXPECT_STREQ(part.name, names[type]);
    EXPECT_EQ(part.size, sizes[type]);
    // Chips with pages of up to 16 bytes take one address byte, larger ones two.
    EXPECT_EQ(part.addressBytes, part.pageSize <= 16 ? 1 : 2);
    EXPECT_EQ(part.size % part.pageSize, 0u);
    EXPECT_EQ(part.pageSize & (part.pageSize - 1), 0) << "page size is a power of two";
    EXPECT_LE(EepromBlockCount(part), 8u) << "block bits fit into slave bits 1-3";
    // The lookup must return the table entry itself, by name and equally by its index written as
    // text. The names above have indices 0 to 12, so "13" is the first one past the end.
    EXPECT_EQ(FindEepromPart(part.name), &part);
    EXPECT_EQ(FindEepromPart(std::to_string(type)), &part);
  }
  EXPECT_EQ(FindEepromPart("13"), nullptr);
  EXPECT_EQ(FindEepromPart("24C03"), nullptr);
}

TEST(Eeprom, BlankChipReadsFF) {
  EepromMaster master(4);
  EXPECT_EQ(master.Read(0x123, 4), Bytes(4, 0xFF));
}

// Every chip type: a write that crosses page boundaries and, where the chip
// has several blocks, a block boundary, reads back whole in one read.
TEST(Eeprom, RoundTripAcrossPagesAndBlocksForEveryType) {
  for (int type = 0; type < kEepromPartCount; ++type) {
    EepromMaster master(type);
    const EepromPart& part = master.part_;
    SCOPED_TRACE(part.name);
    const std::uint32_t blocks = EepromBlockCount(part);
    const std::uint32_t boundary = blocks > 1 ? part.size / blocks : part.size / 2;
    const std::uint32_t start = boundary - part.pageSize - 3;
    const Bytes data = TestBytes(3u * part.pageSize, type, 7);
    master.WritePaged(start, data);
    EXPECT_EQ(master.Read(start, data.size()), data);
    EXPECT_EQ(master.Read(start - 1, 1), Bytes{0xFF}) << "byte before untouched";
    EXPECT_EQ(master.Read(static_cast<std::uint32_t>(start + data.size()), 1), Bytes{0xFF});
    EXPECT_EQ(Bytes(master.chip_->Memory().begin() + start,
                    master.chip_->Memory().begin() + start + static_cast<long>(data.size())),
              data)
        << "bytes sit at their linear addresses";
  }
}

TEST(Eeprom, PageWriteWrapsWithinItsPage) {
  for (int type : {1, 4, 5, 9, 12}) {
    EepromMaster master(type);
    const std::uint16_t page = master.part_.pageSize;
    SCOPED_TRACE(master.part_.name);
    const std::uint32_t pageStart = 2u * page;
    // Two bytes before the page end, four bytes: the last two wrap to the
    // page's start instead of spilling into the next page.
    ASSERT_TRUE(master.Write(pageStart + page - 2, {1, 2, 3, 4}));
    EXPECT_EQ(master.Read(pageStart + page - 2, 2), (Bytes{1, 2}));
    EXPECT_EQ(master.Read(pageStart, 2), (Bytes{3, 4}));
    EXPECT_EQ(master.Read(pageStart + page, 1), Bytes{0xFF});
    // More than a page: the surplus overwrites the first bytes sent.
    // The surplus differs from the first bytes it overwrites, even for 256-byte pages.
    Bytes longer = TestBytes(page + 3u, 0x40, 7);
    ASSERT_TRUE(master.Write(pageStart + page, longer));
    Bytes expected(longer.begin() + page, longer.end());
    expected.insert(expected.end(), longer.begin() + 3, longer.begin() + page);
    EXPECT_EQ(master.Read(pageStart + page, page), expected);
  }
}

// The bytes are placed straight into memory, so the test depends on the read path alone. The read
// starts in the last block and must continue at address 0 of the whole chip, not at the start of
// that block.
TEST(Eeprom, SequentialReadRollsOverAtTheEndOfTheChip) {
  for (int type : {0, 2, 4, 6, 10, 12}) {
    EepromMaster master(type);
    const std::uint32_t size = master.part_.size;
    SCOPED_TRACE(master.part_.name);
    master.chip_->Memory()[0] = 0x11;
    master.chip_->Memory()[1] = 0x22;
    master.chip_->Memory()[size - 1] = 0xEE;
    EXPECT_EQ(master.Read(size - 1, 3), (Bytes{0xEE, 0x11, 0x22}));
  }
}

// Block bits in the slave byte belong to the memory address, so a chip with several blocks answers
// on a range of slave bytes: a 24C08 attached at 0xA8 takes 0xA8 to 0xAE. A one-block chip answers
// only on its own. The read/write bit is ignored, as 0xA4 and 0xA5 show.
TEST(Eeprom, AnswersOnEveryAddressItsBlockBitsCover) {
  struct Case {
    int type;
    std::uint8_t attachedAt;
    std::vector<std::uint8_t> answers;
    std::vector<std::uint8_t> silent;
  };
  const Case cases[] = {
      {1, 0xA4, {0xA4, 0xA5}, {0xA0, 0xA6}},                          // 24C02: pins select A4
      {2, 0xA0, {0xA0, 0xA2}, {0xA4, 0xA6}},                          // 24C04: two blocks
      {3, 0xA8, {0xA8, 0xAA, 0xAC, 0xAE}, {0xA0, 0xA6}},              // 24C08: four blocks
      {4, 0xA0, {0xA0, 0xA2, 0xA4, 0xA6, 0xA8, 0xAE}, {0xB0, 0x50}},  // 24C16: eight
      {8, 0xA2, {0xA2}, {0xA0, 0xA4}},                                // 24C256: one block
      {11, 0xA0, {0xA0, 0xA2, 0xA4, 0xA6}, {0xA8}},                   // 24C2048: bits 16-17
      {12, 0xA0, {0xA0, 0xAE}, {0xB0}},                               // 24C4096: bits 16-18
  };
  for (const Case& c : cases) {
    Eeprom24cxx chip(kEepromParts[static_cast<std::size_t>(c.type)], c.attachedAt);
    SCOPED_TRACE(chip.Describe());
    for (std::uint8_t a : c.answers) EXPECT_TRUE(chip.Matches(a)) << int(a);
    for (std::uint8_t a : c.silent) EXPECT_FALSE(chip.Matches(a)) << int(a);
  }
}

TEST(Eeprom, BlockBitsSelectTheUpperAddress) {
  EepromMaster master(4);  // 24C16
  ASSERT_TRUE(master.Write(0x3F0, {0x5A}));
  // Fixed slave bytes pin down the helper, and the memory checks pin down the chip, so matching
  // mistakes in both can't hide each other.
  EXPECT_EQ(master.SlaveFor(0x3F0), 0xA6);
  EXPECT_EQ(master.chip_->Memory()[0x3F0], 0x5A);
  EepromMaster big(10);  // 24C1024
  ASSERT_TRUE(big.Write(0x1FF00, {0xA5}));
  EXPECT_EQ(big.SlaveFor(0x1FF00), 0xA2);
  EXPECT_EQ(big.chip_->Memory()[0x1FF00], 0xA5);
}

TEST(Eeprom, WriteWithoutStopIsDiscarded) {
  EepromMaster master(2);
  ASSERT_TRUE(master.SendAddress(0x10));
  ASSERT_TRUE(master.bus_.WriteByte(0x77));
  // A repeated START instead of STOP: the chip never programs the latch.
  ASSERT_TRUE(master.bus_.Start(0xA1));
  // This STOP ends a read, so it must not program the byte collected before the repeated START.
  master.bus_.Stop();
  EXPECT_EQ(master.chip_->Memory()[0x10], 0xFF);
}

// The read of two bytes leaves the counter at 0x102, and it survives the STOP. A START for reading
// without any address bytes then continues there and gets the 7.
TEST(Eeprom, CurrentAddressReadContinuesAfterTheLastByte) {
  EepromMaster master(5);
  ASSERT_TRUE(master.Write(0x100, {9, 8, 7}));
  EXPECT_EQ(master.Read(0x100, 2), (Bytes{9, 8}));
  ASSERT_TRUE(master.bus_.Start(0xA1));
  EXPECT_EQ(master.bus_.ReadByte(), 7);
  master.bus_.Stop();
}

}  // namespace
}  // namespace plovixsim
