// A part on the adapter's SPI master port: chip select, then full-duplex
// byte transfers, then chip deselect.
#ifndef PLOVIXSIM_SPI_PART_H
#define PLOVIXSIM_SPI_PART_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace plovixsim {

class SpiPart {
 public:
  virtual ~SpiPart() = default;
  virtual void Select() = 0;                             // CS low
  virtual std::uint8_t Transfer(std::uint8_t mosi) = 0;  // one byte each way
  // `count` bytes out, what comes back dropped; the same as that many
  // Transfer() calls, which parts with a memory array do as block copies.
  virtual void WriteBlock(const std::uint8_t* mosi, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) Transfer(mosi[i]);
  }
  // `count` bytes in while MOSI stays high, as that many Transfer(0xFF) calls.
  virtual void ReadBlock(std::uint8_t* miso, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) miso[i] = Transfer(0xFF);
  }
  virtual void Deselect() = 0;  // CS high
  virtual void Reset() = 0;     // power-on state
  virtual std::string Describe() const = 0;
};

// MOSI wired to MISO: every byte comes back as it went out.
class SpiLoopback : public SpiPart {
 public:
  void Select() override {}
  std::uint8_t Transfer(std::uint8_t mosi) override { return mosi; }
  void Deselect() override {}
  void Reset() override {}
  std::string Describe() const override { return "loopback"; }
};

}  // namespace plovixsim

#endif  // PLOVIXSIM_SPI_PART_H
