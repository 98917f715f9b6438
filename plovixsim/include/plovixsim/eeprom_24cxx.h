// A 24Cxx serial EEPROM on the I2C bus.
//
//   write:  START, slave(W), address byte(s), data..., STOP
//           the address bytes load the address counter (block bits from the
//           slave byte on top); data bytes go into the page latch, wrapping
//           within the page; STOP programs the latched bytes. A START before
//           the STOP discards the latch, as on the real chip.
//   read:   START, slave(R), data...: bytes from the address counter, which
//           increments across pages and rolls over at the end of the chip.
//   random read: the write form without data, a repeated START, the read.
//
// A blank chip reads 0xFF. The internal write cycle (no acknowledge for a
// few ms after STOP) is not modelled: the chip is ready at once.
#ifndef PLOVIXSIM_EEPROM_24CXX_H
#define PLOVIXSIM_EEPROM_24CXX_H

#include <cstdint>
#include <vector>

#include "plovixsim/eeprom_parts.h"
#include "plovixsim/i2c_bus.h"

namespace plovixsim {

class Eeprom24cxx : public I2cSlave {
 public:
  // `address`: the slave address in 8-bit form; block bits are cleared.
  Eeprom24cxx(const EepromPart& part, std::uint8_t address);

  bool Matches(std::uint8_t address) const override;
  void Start(std::uint8_t address) override;
  bool Write(std::uint8_t byte) override;
  std::uint8_t Read() override;
  void ReadBlock(std::uint8_t* out, std::size_t count) override;
  void Stop() override;
  void Abandon() override;
  void Reset() override;
  std::uint8_t BaseAddress() const override { return base_; }
  std::string Describe() const override;

  const EepromPart& Part() const { return part_; }
  std::vector<std::uint8_t>& Memory() { return memory_; }
  const std::vector<std::uint8_t>& Memory() const { return memory_; }

 private:
  enum class Phase {
    kIdle,         // no transfer addressed to the chip
    kAddressHigh,  // write: expecting address bits 8-15 (two-byte parts)
    kAddressLow,   // write: expecting address bits 0-7
    kData,         // write: bytes go into the page latch
    kReading,      // read: bytes come from the address counter
  };

  void DiscardLatch();

  const EepromPart& part_;            // chip type
  const std::uint8_t blockMask_;      // slave-byte bits that carry address bits
  const std::uint8_t base_;           // slave address with block bits clear
  std::vector<std::uint8_t> memory_;  // the array, part_.size bytes
  Phase phase_ = Phase::kIdle;        // where the current transfer stands
  std::uint32_t block_ = 0;           // block bits of the current slave byte
  std::uint32_t counter_ = 0;         // the address counter
  std::uint32_t pageBase_ = 0;        // page of the write in progress
  std::vector<std::int16_t> latch_;   // page latch, -1 where nothing was written
  bool latched_ = false;              // the latch holds at least one byte
};

}  // namespace plovixsim

#endif  // PLOVIXSIM_EEPROM_24CXX_H
