// The SPI NOR flash model, driven command by command as on the wire.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <tuple>

#include "plovixsim/model_log.h"
#include "plovixsim/spi_flash.h"
#include "test_bytes.h"

namespace plovixsim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// One chip-select cycle: clocks `out` and then `readCount` 0xFF bytes, and
// returns every byte clocked in.
Bytes Cycle(SpiFlash& flash, const Bytes& out, std::size_t readCount = 0) {
  // SPI clocks a byte in for each byte out, so the result has out.size() + readCount entries and
  // the reply to a command starts at index out.size().
  Bytes in;
  flash.Select();
  for (std::uint8_t byte : out) in.push_back(flash.Transfer(byte));
  for (std::size_t i = 0; i < readCount; ++i) in.push_back(flash.Transfer(0xFF));
  flash.Deselect();
  return in;
}

// Builds opcode, 24-bit address with the high byte first, then data. Address 0x12345 becomes 01 23
// 45, and bits above the 24th are dropped.
Bytes WithAddress(std::uint8_t opcode, std::uint32_t address, const Bytes& data = {}) {
  Bytes out(4 + data.size());
  out[0] = opcode;
  out[1] = static_cast<std::uint8_t>(address >> 16);
  out[2] = static_cast<std::uint8_t>(address >> 8);
  out[3] = static_cast<std::uint8_t>(address);
  std::copy(data.begin(), data.end(), out.begin() + 4);
  return out;
}

// The first four bytes came in while the opcode and address went out, so they are cut off and
// exactly `length` data bytes remain.
Bytes Read(SpiFlash& flash, std::uint32_t address, std::size_t length) {
  Bytes in = Cycle(flash, WithAddress(0x03, address), length);
  return Bytes(in.begin() + 4, in.end());
}

// Index 0 was clocked in during the opcode; the status register is at index 1.
std::uint8_t Status(SpiFlash& flash) { return Cycle(flash, {0x05}, 1)[1]; }

// Write enable needs a chip-select cycle of its own, and it is sent before every program because
// each program clears the latch again.
void Program(SpiFlash& flash, std::uint32_t address, const Bytes& data) {
  Cycle(flash, {0x06});
  Cycle(flash, WithAddress(0x02, address, data));
}

class FlashTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no test sees the array, latch or timing
  // another one left behind.
  SpiFlash flash{*FindFlashPart("W25Q16")};
};

TEST(FlashParts, EveryEntryIsAConsistentPart) {
  std::set<std::string> names;
  std::set<std::uint32_t> ids;
  for (const FlashPart& part : kFlashParts) {
    SCOPED_TRACE(part.name);
    EXPECT_TRUE(names.insert(part.name).second) << "unique name";
    // The three ID bytes are packed into one number, and insert reports false in `second` if an
    // earlier part already had it.
    EXPECT_TRUE(
        ids.insert(part.manufacturerId << 16 | part.memoryType << 8 | part.capacityId).second)
        << "unique JEDEC ID";
    EXPECT_GE(part.size, 64u * 1024);
    // Commands carry a three-byte address, which reaches 2^24 bytes, or 16 MiB, and no further.
    EXPECT_LE(part.size, 16u * 1024 * 1024);
    EXPECT_EQ(part.size & (part.size - 1), 0u) << "power of two";
    // For example, capacity byte 0x18 is 24, and 1 << 24 is 16 MiB.
    EXPECT_EQ(1u << part.capacityId, part.size) << "capacity byte is log2(size)";
    EXPECT_EQ(part.deviceId, part.capacityId - 1);
    EXPECT_GT(part.pageProgramUs, 0u);
    EXPECT_GT(part.statusWriteMs, 0u);
    // Page program time is in microseconds and sector erase time in milliseconds, hence the factor
    // of 1000.
    EXPECT_LT(part.pageProgramUs, part.sectorEraseMs * 1000u);
    EXPECT_LE(part.sectorEraseMs, part.blockEraseMs);
    EXPECT_LE(part.blockEraseMs, part.chipEraseMs);
    // Comparing addresses shows that the lookup returns the table entry itself and that no earlier
    // entry answers to the same name.
    EXPECT_EQ(FindFlashPart(part.name), &part);
  }
  // Besides names in either case, the lookup takes a size as plain bytes or with a K or M suffix.
  // A size that no part has, such as 3M or 32M, gives null just as an unknown name does.
  EXPECT_EQ(FindFlashPart("2M")->size, 2u * 1024 * 1024);
  EXPECT_EQ(FindFlashPart("512K")->size, 512u * 1024);
  EXPECT_EQ(FindFlashPart("16777216")->size, 16u * 1024 * 1024);
  EXPECT_EQ(FindFlashPart("w25q128")->capacityId, 0x18);
  EXPECT_EQ(FindFlashPart("3M"), nullptr);
  EXPECT_EQ(FindFlashPart("32M"), nullptr);
  EXPECT_EQ(FindFlashPart("x"), nullptr);
}

TEST(Flash, JedecIdAndDeviceIdOfEveryPart) {
  for (const FlashPart& part : kFlashParts) {
    SpiFlash flash(part);
    SCOPED_TRACE(part.name);
    EXPECT_EQ(Cycle(flash, {0x9F}, 3),
              (Bytes{0xFF, part.manufacturerId, part.memoryType, part.capacityId}));
    // Three dummy bytes follow opcode 0xAB, so the device ID arrives at index 4.
    EXPECT_EQ(Cycle(flash, {0xAB}, 5)[4], part.deviceId);
    EXPECT_EQ(flash.Memory().size(), part.size);
  }
}

TEST_F(FlashTest, ErasedChipReadsFFAndReadWrapsAtTheEnd) {
  EXPECT_EQ(Read(flash, 0x1234, 3), Bytes(3, 0xFF));
  flash.Memory()[0] = 0x42;
  // The read starts at the last byte, still erased, and goes on at address 0, where the 0x42 was
  // put.
  EXPECT_EQ(Read(flash, flash.Part().size - 1, 2), (Bytes{0xFF, 0x42}));
  Bytes fast = Cycle(flash, WithAddress(0x0B, 0), 2);
  EXPECT_EQ(fast[5], 0x42) << "fast read: one dummy byte after the address";
}

TEST_F(FlashTest, WriteEnableLatchAndItsClearing) {
  EXPECT_EQ(Status(flash), 0x00);
  Cycle(flash, {0x06});
  EXPECT_EQ(Status(flash), kFlashStatusWel);
  Cycle(flash, {0x04});
  EXPECT_EQ(Status(flash), 0x00);
  Program(flash, 0x10, {0x00});
  EXPECT_EQ(Status(flash) & kFlashStatusWel, 0) << "cleared by the program";
  Cycle(flash, {0x06});
  Cycle(flash, WithAddress(0x20, 0));
  EXPECT_EQ(Status(flash) & kFlashStatusWel, 0) << "cleared by the erase";
  Cycle(flash, {0x06});
  Cycle(flash, {0x01, 0x00});
  EXPECT_EQ(Status(flash) & kFlashStatusWel, 0) << "cleared by the status write";
}

TEST_F(FlashTest, ProgramWithoutWriteEnableIsIgnoredAndCountedAsMisuse) {
  // The log count is not tied to one chip and may already hold entries from earlier tests, so only
  // its increase is checked.
  const std::size_t misuse = LogCount(LogKind::kHostMisuse);
  Cycle(flash, WithAddress(0x02, 0x100, {0x00, 0x11}));
  EXPECT_EQ(Read(flash, 0x100, 2), (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(LogCount(LogKind::kHostMisuse), misuse + 1);
  // An erase would turn this byte into 0xFF, so a zero that survives shows the command was
  // dropped.
  flash.Memory()[0x2000] = 0x00;
  Cycle(flash, WithAddress(0x20, 0x2000));
  EXPECT_EQ(flash.Memory()[0x2000], 0x00) << "erase without write enable ignored";
}

TEST_F(FlashTest, PageProgramOnlyClearsBits) {
  Program(flash, 0x40, {0xF0, 0x3C});
  // Programming ANDs the new data into the array: 0xF0 & 0x0F gives 0x00, and 0x3C & 0xFF leaves
  // 0x3C as it was.
  Program(flash, 0x40, {0x0F, 0xFF});
  EXPECT_EQ(Read(flash, 0x40, 2), (Bytes{0x00, 0x3C}));
}

TEST_F(FlashTest, PageProgramWrapsWithinItsPage) {
  Program(flash, 0x1FE, {1, 2, 3, 4});
  EXPECT_EQ(Read(flash, 0x1FE, 2), (Bytes{1, 2}));
  EXPECT_EQ(Read(flash, 0x100, 2), (Bytes{3, 4}));
  EXPECT_EQ(Read(flash, 0x200, 1), Bytes{0xFF});
  // 258 bytes from a page start: the last two land on the first two, which
  // differ from them and from erased bytes.
  const Bytes data = TestBytes(258);
  Program(flash, 0x300, data);
  EXPECT_EQ(Read(flash, 0x300, 3), (Bytes{data[256], data[257], data[2]}));
  EXPECT_EQ(Read(flash, 0x400, 1), Bytes{0xFF});
}

TEST_F(FlashTest, EraseSizes) {
  struct Case {
    Bytes command;
    std::uint32_t first;  // erased range
    std::uint32_t end;
  };
  const std::uint32_t size = flash.Part().size;
  // An address inside the unit is rounded down to its start: 0x12345 selects the 4 KiB sector at
  // 0x12000 or the 64 KiB block at 0x10000. Both chip erase opcodes take no address.
  const Case cases[] = {
      {WithAddress(0x20, 0x12345), 0x12000, 0x13000},
      {WithAddress(0xD8, 0x12345), 0x10000, 0x20000},
      {{0xC7}, 0, size},
      {{0x60}, 0, size},
  };
  for (const Case& c : cases) {
    // The array is zeroed for each case, so an 0xFF can only come from the erase under test.
    std::fill(flash.Memory().begin(), flash.Memory().end(), std::uint8_t{0x00});
    Cycle(flash, {0x06});
    Cycle(flash, c.command);
    SCOPED_TRACE(int(c.command[0]));
    const auto& m = flash.Memory();
    EXPECT_EQ(std::count(m.begin() + c.first, m.begin() + c.end, 0xFF), c.end - c.first);
    // The bytes just outside the range must stay zero. A chip erase has no such neighbours, so
    // both checks are skipped for it.
    if (c.first > 0) {
      EXPECT_EQ(m[c.first - 1], 0x00);
    }
    if (c.end < size) {
      EXPECT_EQ(m[c.end], 0x00);
    }
  }
}

TEST_F(FlashTest, EraseWithAStrayByteIsNotCarriedOut) {
  flash.Memory()[0] = 0x00;
  Cycle(flash, {0x06});
  // A sector erase is exactly four bytes long. The fifth byte makes the chip drop it even though
  // write enable was set.
  Cycle(flash, {0x20, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(flash.Memory()[0], 0x00);
}

TEST_F(FlashTest, BusyAfterEraseUntilItsTimeIsOver) {
  // An hour is far longer than the test runs, so the busy time cannot end between two checks.
  flash.SetTiming(FlashTiming::Uniform(std::chrono::hours(1)));
  flash.Memory()[0x5000] = 0x00;
  Cycle(flash, {0x06});
  Cycle(flash, WithAddress(0x20, 0x0000));
  EXPECT_EQ(Status(flash) & kFlashStatusWip, kFlashStatusWip);
  // While busy only read status is accepted.
  Cycle(flash, {0x06});
  EXPECT_EQ(Status(flash) & kFlashStatusWel, 0);
  EXPECT_EQ(Read(flash, 0, 1), Bytes{0xFF}) << "data out is not driven while busy";
  Cycle(flash, WithAddress(0x20, 0x5000));
  EXPECT_EQ(flash.Memory()[0x5000], 0x00);
  // Status is read continuously, each byte live.
  Bytes status = Cycle(flash, {0x05}, 3);
  EXPECT_EQ(status[1], status[3]);

  // A second chip of the same part with instant timing shows that the busy bit comes from the
  // timing and not from the erase command itself.
  SpiFlash quick(flash.Part(), FlashTiming::Instant());
  Cycle(quick, {0x06});
  Cycle(quick, WithAddress(0x20, 0x0000));
  EXPECT_EQ(Status(quick) & kFlashStatusWip, 0);
}

TEST_F(FlashTest, AStuckPartStaysBusyOverResetUntilFreed) {
  flash.SetStuckBusy(true);
  flash.Reset();
  const std::size_t misuse = LogCount(LogKind::kHostMisuse);
  EXPECT_EQ(Status(flash), kFlashStatusWip);
  Program(flash, 0x0000, {0x00});
  EXPECT_EQ(flash.Memory()[0], 0xFF);
  EXPECT_EQ(Status(flash), kFlashStatusWip) << "write enable was ignored too";
  // The ignored write enable and the ignored program count once each; status reads are allowed
  // while busy and add nothing.
  EXPECT_EQ(LogCount(LogKind::kHostMisuse), misuse + 2);

  flash.SetStuckBusy(false);
  // Freeing the part is enough to make it ready; no further reset is needed before the next
  // program.
  EXPECT_EQ(Status(flash), 0x00);
  Program(flash, 0x0000, {0x00});
  EXPECT_EQ(flash.Memory()[0], 0x00);
}

TEST_F(FlashTest, DeepPowerDownIgnoresAllButRelease) {
  Cycle(flash, {0xB9});
  EXPECT_TRUE(flash.PoweredDown());
  // Even the ID command gets no answer in power-down, so all four bytes read 0xFF.
  EXPECT_EQ(Cycle(flash, {0x9F}, 3), Bytes(4, 0xFF));
  Cycle(flash, {0x06});
  Cycle(flash, {0x02, 0, 0, 0, 0x00});
  Cycle(flash, {0xAB});
  EXPECT_FALSE(flash.PoweredDown());
  EXPECT_EQ(Status(flash), 0x00) << "write enable in power-down was ignored";
  EXPECT_EQ(flash.Memory()[0], 0xFF);
  EXPECT_EQ(Cycle(flash, {0x9F}, 3)[1], 0xEF);
}

TEST_F(FlashTest, StatusWriteKeepsBitsTwoToSeven) {
  Cycle(flash, {0x06});
  Cycle(flash, {0x01, 0xFF});
  // The two low bits are the busy and write-enable flags, which the chip sets itself. Writing 0xFF
  // therefore stores only 0xFC, and the finished write has cleared the latch.
  EXPECT_EQ(Status(flash), 0xFC);
}

// Block transfers act as as many single bytes: the same bytes clocked in,
// the same array, status and misuse count afterwards, whichever phase a
// block starts in and wherever a run wraps.
TEST(Flash, BlockTransfersEqualSingleBytes) {
  struct Cycle {
    Bytes out;              // clocked out first
    std::size_t readCount;  // then this many bytes in
  };
  struct Case {
    const char* name;
    std::vector<Cycle> cycles;
    bool busy = false;  // datasheet-long busy times
  };
  const std::uint32_t end = FindFlashPart("W25Q16")->size;
  const Bytes page = TestBytes(300, 0, 5);
  const Case cases[] = {
      {"a 4 KiB block", {{WithAddress(0x03, 0x1000), 4096}}},
      {"read across the end of the chip", {{WithAddress(0x03, end - 100), 300}}},
      {"fast read", {{WithAddress(0x0B, 0x20), 1}, {{0x0B, 0, 0, 0x20, 0}, 600}}},
      {"read that starts in the address", {{{0x03, 0x00}, 4098}}},
      {"read that starts at the opcode", {{{}, 40}}},
      {"program across its page wrap", {{{0x06}, 0}, {WithAddress(0x02, 0x1F0, page), 0}}},
      {"program from a page start", {{{0x06}, 0}, {WithAddress(0x02, 0x300, page), 0}}},
      {"program without write enable", {{WithAddress(0x02, 0x400, page), 0}}},
      {"status read repeatedly", {{{0x06}, 0}, {{0x05}, 9}}},
      {"JEDEC ID and what follows", {{{0x9F}, 8}}},
      {"read while busy",
       {{{0x06}, 0}, {WithAddress(0x20, 0), 0}, {WithAddress(0x03, 0), 64}},
       true},
      {"deep power-down", {{{0xB9}, 0}, {WithAddress(0x03, 0), 16}, {{0xAB}, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](bool block) {
      SpiFlash flash(*FindFlashPart("W25Q16"));
      if (c.busy) flash.SetTiming(FlashTiming::Uniform(std::chrono::hours(1)));
      flash.Memory() = TestBytes(flash.Memory().size());
      const std::size_t misuse = LogCount(LogKind::kHostMisuse);
      Bytes in;
      for (const Cycle& cycle : c.cycles) {
        flash.Select();
        Bytes got(cycle.readCount);
        if (block) {
          flash.WriteBlock(cycle.out.data(), cycle.out.size());
          flash.ReadBlock(got.data(), got.size());
        } else {
          for (std::uint8_t byte : cycle.out) flash.Transfer(byte);
          for (std::uint8_t& byte : got) byte = flash.Transfer(0xFF);
        }
        flash.Deselect();
        in.insert(in.end(), got.begin(), got.end());
      }
      return std::make_tuple(in, flash.Memory(), flash.Status(),
                             LogCount(LogKind::kHostMisuse) - misuse);
    };
    EXPECT_TRUE(run(true) == run(false));
  }
}

}  // namespace
}  // namespace plovixsim
