// A part on the adapter's SPI master port: chip select, then full-duplex
// byte transfers, then chip deselect.
#ifndef PLOVIXSIM_SPI_PART_H
#define PLOVIXSIM_SPI_PART_H

#include <cstdint>
#include <string>

namespace plovixsim {

class SpiPart {
 public:
  virtual ~SpiPart() = default;
  virtual void Select() = 0;                             // CS low
  virtual std::uint8_t Transfer(std::uint8_t mosi) = 0;  // one byte each way
  virtual void Deselect() = 0;                           // CS high
  virtual void Reset() = 0;                              // power-on state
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
