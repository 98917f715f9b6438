/*
 * Models an SPI flash chip at the level of bytes between chip select edges. Select begins a
 * command, Transfer feeds bytes through a phase machine that Opcode steers, and Deselect calls
 * Execute to carry out writes and erases. Data to program waits in a page latch until then. A
 * finished operation changes the memory at once and then keeps the chip busy for its duration,
 * during which other commands are ignored.
 */
#include "plovixsim/spi_flash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "plovixsim/model_log.h"

namespace plovixsim {

using std::chrono::microseconds;
using std::chrono::milliseconds;

FlashTiming FlashTiming::Datasheet(const FlashPart& part) {
  return {.pageProgram = microseconds(part.pageProgramUs),
          .sectorErase = milliseconds(part.sectorEraseMs),
          .blockErase = milliseconds(part.blockEraseMs),
          .chipErase = milliseconds(part.chipEraseMs),
          .statusWrite = milliseconds(part.statusWriteMs)};
}

// Gives all operations the same duration; with zero the chip is ready again at once.
FlashTiming FlashTiming::Uniform(microseconds each) {
  return {.pageProgram = each,
          .sectorErase = each,
          .blockErase = each,
          .chipErase = each,
          .statusWrite = each};
}

SpiFlash::SpiFlash(const FlashPart& part, FlashTiming timing)
    : part_(part), timing_(timing), memory_(part.size, 0xFF), pageLatch_(kFlashPageSize, -1) {}

// The two low bits are worked out at each call from wel_ and the clock; the upper six are what the
// last status write stored.
std::uint8_t SpiFlash::Status() const {
  return static_cast<std::uint8_t>((statusBits_ & 0xFC) | (wel_ ? kFlashStatusWel : 0) |
                                   (Busy() ? kFlashStatusWip : 0));
}

// Clears what a previous transfer left behind, so that an unfinished address or old program data
// cannot leak into the new command.
void SpiFlash::Select() {
  selected_ = true;
  phase_ = Phase::kOpcode;
  count_ = 0;
  addressBytes_ = 0;
  address_ = 0;
  statusInSeen_ = false;
  if (latched_) std::fill(pageLatch_.begin(), pageLatch_.end(), std::int16_t{-1});
  latched_ = false;
}

// Takes one byte in and returns the byte that goes out during the same clocks. count_ includes the
// opcode, and both the ID answers and the length checks in Execute rely on that.
std::uint8_t SpiFlash::Transfer(std::uint8_t mosi) {
  if (!selected_) return 0xFF;
  ++count_;
  switch (phase_) {
    case Phase::kOpcode:
      Opcode(mosi);
      return 0xFF;
    case Phase::kAddress:
      address_ = (address_ << 8) | mosi;
      if (++addressBytes_ == 3) {
        // Address bits beyond the chip are dropped: on a 64 KiB part 0x012345 becomes 0x2345. This
        // also keeps the later array accesses in range.
        address_ %= part_.size;
        if (opcode_ == 0x03)
          phase_ = Phase::kReadData;
        else if (opcode_ == 0x0B)
          phase_ = Phase::kDummy;
        else if (opcode_ == 0x02)
          phase_ = Phase::kProgramData;
        else
          phase_ = Phase::kTrailing;
      }
      return 0xFF;
    case Phase::kDummy:
      phase_ = Phase::kReadData;
      return 0xFF;
    case Phase::kReadData: {
      const std::uint8_t byte = memory_[address_];
      address_ = (address_ + 1) % part_.size;
      return byte;
    }
    case Phase::kProgramData: {
      const std::uint32_t offset = address_ % kFlashPageSize;
      pageLatch_[offset] = mosi;
      latched_ = true;
      // Wraps inside the page: after 0x1FF comes 0x100. If more than a page is sent, later bytes
      // replace earlier ones at the same offset.
      address_ = address_ - offset + (offset + 1) % kFlashPageSize;
      return 0xFF;
    }
    case Phase::kStatusOut:
      // Evaluated anew for each byte, so a host can hold the chip selected and poll until the busy
      // bit clears.
      return Status();
    case Phase::kStatusIn:
      statusIn_ = mosi;
      statusInSeen_ = true;
      phase_ = Phase::kTrailing;
      return 0xFF;
    case Phase::kIdOut: {
      const std::uint8_t id[3] = {part_.manufacturerId, part_.memoryType, part_.capacityId};
      // The first byte after the opcode has count_ 2 and so index 0. A W25Q80 answers EF 40 14,
      // then 0xFF.
      const std::uint32_t index = count_ - 2;
      return index < 3 ? id[index] : 0xFF;
    }
    case Phase::kDeviceIdOut:
      // The opcode and three filler bytes make four; the ID goes out from the fifth byte on.
      return count_ >= 5 ? part_.deviceId : 0xFF;
    case Phase::kTrailing:
    case Phase::kIgnored:
      return 0xFF;
  }
  return 0xFF;
}

// A run of read data goes out as a copy of the array, wrapping at its end;
// every other byte goes through Transfer, so a block that begins in the
// opcode or address phase acts as single bytes would.
void SpiFlash::ReadBlock(std::uint8_t* miso, std::size_t count) {
  while (count > 0) {
    if (!selected_ || phase_ != Phase::kReadData) {
      *miso++ = Transfer(0xFF);
      --count;
      continue;
    }
    const std::size_t run = std::min<std::size_t>(count, part_.size - address_);
    std::memcpy(miso, memory_.data() + address_, run);
    address_ = static_cast<std::uint32_t>((address_ + run) % part_.size);
    count_ += static_cast<std::uint32_t>(run);
    miso += run;
    count -= run;
  }
}

// Program data is latched a run at a time up to the end of its page, where
// the address wraps to the page's start as with single bytes.
void SpiFlash::WriteBlock(const std::uint8_t* mosi, std::size_t count) {
  while (count > 0) {
    if (!selected_ || phase_ != Phase::kProgramData) {
      Transfer(*mosi++);
      --count;
      continue;
    }
    const std::uint32_t offset = address_ % kFlashPageSize;
    const auto run =
        static_cast<std::uint32_t>(std::min<std::size_t>(count, kFlashPageSize - offset));
    // With offset 250 and 10 bytes, the first run covers 6 bytes up to the page end and the second
    // puts 4 at the page start.
    std::copy(mosi, mosi + run, pageLatch_.begin() + offset);
    latched_ = true;
    address_ = address_ - offset + (offset + run) % kFlashPageSize;
    count_ += run;
    mosi += run;
    count -= run;
  }
}

// Chooses the phase that follows the opcode. Apart from the wake-up 0xAB, nothing takes effect
// here; the rest waits for Deselect.
void SpiFlash::Opcode(std::uint8_t opcode) {
  opcode_ = opcode;
  if (poweredDown_ && opcode != 0xAB) {
    Misuse("command in deep power-down ignored");
    phase_ = Phase::kIgnored;
    return;
  }
  // The status read is let through so that a host can poll for the end of an operation. In the
  // ignored phase, Deselect skips Execute.
  if (Busy() && opcode != 0x05) {
    Misuse("command while busy ignored");
    phase_ = Phase::kIgnored;
    return;
  }
  switch (opcode) {
    case 0x9F:
      phase_ = Phase::kIdOut;
      break;
    case 0x05:
      phase_ = Phase::kStatusOut;
      break;
    case 0x01:
      phase_ = Phase::kStatusIn;
      break;
    case 0x03:
    case 0x0B:
    case 0x02:
    case 0x20:
    case 0xD8:
      phase_ = Phase::kAddress;
      break;
    case 0x06:
    case 0x04:
    case 0xC7:
    case 0x60:
    case 0xB9:
      // These opcodes take no further bytes. Surplus ones are still counted, which lets Execute
      // refuse the command.
      phase_ = Phase::kTrailing;
      break;
    case 0xAB:
      poweredDown_ = false;
      phase_ = Phase::kDeviceIdOut;
      break;
    default: {
      char text[48];
      std::snprintf(text, sizeof text, "opcode 0x%02X ignored", opcode);
      Log(LogKind::kNotModelled, part_.name, text);
      phase_ = Phase::kIgnored;
      break;
    }
  }
}

void SpiFlash::Deselect() {
  if (!selected_) return;
  selected_ = false;
  // Selecting and deselecting without a byte must not execute, as opcode_ would still hold the
  // previous command.
  if (phase_ != Phase::kIgnored && count_ > 0) Execute();
  phase_ = Phase::kOpcode;
}

// Commands that act at CS high: the opcode alone for the one-byte commands,
// exactly opcode and address for the erases, data after the address for a
// program. A transfer of another length is not carried out.
void SpiFlash::Execute() {
  const bool needsWel = opcode_ == 0x01 || opcode_ == 0x02 || opcode_ == 0x20 || opcode_ == 0xD8 ||
                        opcode_ == 0xC7 || opcode_ == 0x60;
  switch (opcode_) {
    case 0x06:
    case 0x04:
    case 0xC7:
    case 0x60:
    case 0xB9:
      if (count_ != 1) {
        Misuse("one-byte command with surplus bytes not carried out");
        return;
      }
      break;
    case 0x20:
    case 0xD8:
      if (count_ != 4) {
        Misuse("erase without exactly three address bytes not carried out");
        return;
      }
      break;
    case 0x02:
      // Nothing was latched, so there is nothing to program. Like the other early returns, this
      // one leaves wel_ as it was.
      if (!latched_) return;
      break;
    case 0x01:
      if (!statusInSeen_) return;
      break;
    default:
      return;
  }
  if (needsWel && !wel_) {
    Misuse(opcode_ == 0x02   ? "page program without write enable ignored"
           : opcode_ == 0x01 ? "status write without write enable ignored"
                             : "erase without write enable ignored");
    return;
  }
  switch (opcode_) {
    case 0x06:
      wel_ = true;
      break;
    case 0x04:
      wel_ = false;
      break;
    case 0xB9:
      poweredDown_ = true;
      break;
    case 0x01:
      // The two low bits are masked off because Status() derives them.
      statusBits_ = statusIn_ & 0xFC;
      if (statusBits_ & 0x1C)
        Log(LogKind::kNotModelled, part_.name, "block protection not enforced");
      StartBusy(timing_.statusWrite);
      break;
    case 0x02: {
      // The address wraps within its page, so rounding it down still finds the page that was
      // addressed, however many bytes came in.
      const std::uint32_t page = address_ - address_ % kFlashPageSize;
      for (std::uint32_t i = 0; i < kFlashPageSize; ++i) {
        // Programming can only clear bits: 0xF0 programmed with 0x3C becomes 0x30. Setting bits
        // back to 1 takes an erase.
        if (pageLatch_[i] >= 0) memory_[page + i] &= static_cast<std::uint8_t>(pageLatch_[i]);
      }
      StartBusy(timing_.pageProgram);
      break;
    }
    case 0x20: {
      // Any address inside the sector selects it; the low bits are dropped.
      const std::uint32_t start = address_ - address_ % kFlashSectorSize;
      std::fill_n(memory_.begin() + start, kFlashSectorSize, std::uint8_t{0xFF});
      StartBusy(timing_.sectorErase);
      break;
    }
    case 0xD8: {
      const std::uint32_t start = address_ - address_ % kFlashBlockSize;
      std::fill_n(memory_.begin() + start, std::min(kFlashBlockSize, part_.size - start),
                  std::uint8_t{0xFF});
      StartBusy(timing_.blockErase);
      break;
    }
    case 0xC7:
    case 0x60:
      std::fill(memory_.begin(), memory_.end(), std::uint8_t{0xFF});
      StartBusy(timing_.chipErase);
      break;
  }
  // Write enable lasts for one operation, so the host has to send 0x06 before each program, erase
  // or status write.
  if (needsWel) wel_ = false;
}

void SpiFlash::StartBusy(microseconds time) {
  busyUntil_ = std::chrono::steady_clock::now() + time;
}

// stuckBusy_ overrides the clock and holds the chip busy for as long as it is set.
bool SpiFlash::Busy() const { return stuckBusy_ || std::chrono::steady_clock::now() < busyUntil_; }

void SpiFlash::Misuse(const char* what) { Log(LogKind::kHostMisuse, part_.name, what); }

// Ends any transfer, power-down and busy time. The memory, the stored status bits and stuckBusy_
// are left as they are.
void SpiFlash::Reset() {
  selected_ = false;
  phase_ = Phase::kOpcode;
  wel_ = false;
  poweredDown_ = false;
  busyUntil_ = {};
  latched_ = false;
  std::fill(pageLatch_.begin(), pageLatch_.end(), std::int16_t{-1});
}

std::string SpiFlash::Describe() const {
  char text[64];
  std::snprintf(text, sizeof text, "%s (%u KiB)", part_.name, part_.size / 1024);
  return text;
}

}  // namespace plovixsim
