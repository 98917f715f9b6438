/*
 * Models a serial EEPROM as a state machine driven by bus events. Start picks reading or address
 * entry, Write takes the address bytes and then data, and Stop moves the data into memory. Until
 * then data sits in a page latch, so a transfer that ends in any other way leaves the memory
 * unchanged. Reads continue from the shared address counter.
 */
#include "plovixsim/eeprom_24cxx.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace plovixsim {

// Chips larger than one address span take block bits from the device address. A 24C08 has 4
// blocks, so the mask is 0x06 and address 0xA4 gives base 0xA0. Latch entries of -1 mean "not
// written", which keeps them apart from a data byte of 0xFF.
Eeprom24cxx::Eeprom24cxx(const EepromPart& part, std::uint8_t address)
    : part_(part),
      blockMask_(static_cast<std::uint8_t>((EepromBlockCount(part) - 1) << 1)),
      base_(static_cast<std::uint8_t>(address & 0xFE & ~blockMask_)),
      memory_(part.size, 0xFF),
      latch_(part.pageSize, -1) {}

bool Eeprom24cxx::Matches(std::uint8_t address) const {
  return (address & 0xFE & ~blockMask_) == base_;
}

// A read start leaves counter_ alone, so a write of just the address followed by a repeated start
// reads from that address. Data latched but not yet stopped is dropped.
void Eeprom24cxx::Start(std::uint8_t address) {
  DiscardLatch();
  block_ = (address & blockMask_) >> 1;
  if (address & 1) {
    phase_ = Phase::kReading;
  } else {
    phase_ = part_.addressBytes == 2 ? Phase::kAddressHigh : Phase::kAddressLow;
    counter_ = 0;
  }
}

bool Eeprom24cxx::Write(std::uint8_t byte) {
  const std::uint32_t span = part_.addressBytes == 2 ? 65536u : 256u;
  switch (phase_) {
    case Phase::kAddressHigh:
      counter_ = static_cast<std::uint32_t>(byte) << 8;
      phase_ = Phase::kAddressLow;
      return true;
    case Phase::kAddressLow:
      // For one-byte parts counter_ is still 0 here, so block 2 with byte 0x10 gives 2 * 256 + 16
      // = 528.
      counter_ = (block_ * span + (counter_ | byte)) % part_.size;
      pageBase_ = counter_ - counter_ % part_.pageSize;
      phase_ = Phase::kData;
      return true;
    case Phase::kData: {
      const std::uint32_t offset = counter_ - pageBase_;
      latch_[offset] = byte;
      latched_ = true;
      // The address wraps inside the page: with 8-byte pages, three bytes written from address 6
      // land at 6, 7 and 0.
      counter_ = pageBase_ + (offset + 1) % part_.pageSize;
      return true;
    }
    case Phase::kIdle:
    case Phase::kReading:
      return false;
  }
  return false;
}

std::uint8_t Eeprom24cxx::Read() {
  if (phase_ != Phase::kReading) return 0xFF;
  const std::uint8_t byte = memory_[counter_];
  counter_ = (counter_ + 1) % part_.size;
  return byte;
}

// A sequential read rolls over at the end of the chip, as with single reads.
void Eeprom24cxx::ReadBlock(std::uint8_t* out, std::size_t count) {
  if (phase_ != Phase::kReading) {
    std::memset(out, 0xFF, count);
    return;
  }
  while (count > 0) {
    const std::size_t run = std::min<std::size_t>(count, part_.size - counter_);
    std::memcpy(out, memory_.data() + counter_, run);
    counter_ = static_cast<std::uint32_t>((counter_ + run) % part_.size);
    out += run;
    count -= run;
  }
}

// Commits the latch. Only offsets that were written change, and a transfer with no data byte
// stores nothing.
void Eeprom24cxx::Stop() {
  if (phase_ == Phase::kData && latched_) {
    for (std::uint32_t i = 0; i < part_.pageSize; ++i) {
      if (latch_[i] >= 0) memory_[pageBase_ + i] = static_cast<std::uint8_t>(latch_[i]);
    }
  }
  DiscardLatch();
  phase_ = Phase::kIdle;
}

void Eeprom24cxx::Abandon() {
  DiscardLatch();
  phase_ = Phase::kIdle;
}

// Clears the transfer state and the address counter; the memory contents survive.
void Eeprom24cxx::Reset() {
  DiscardLatch();
  phase_ = Phase::kIdle;
  counter_ = 0;
  block_ = 0;
}

std::string Eeprom24cxx::Describe() const {
  char text[32];
  std::snprintf(text, sizeof text, "%s at 0x%02X", part_.name, base_);
  return text;
}

void Eeprom24cxx::DiscardLatch() {
  if (latched_) std::fill(latch_.begin(), latch_.end(), std::int16_t{-1});
  latched_ = false;
}

}  // namespace plovixsim
