// The adapter's I2C bus: the master side of START, address, byte transfers
// with acknowledge, and STOP, over the slaves attached to it.
//
// Addresses are in 8-bit form: the 7-bit address shifted left, bit 0 the
// R/W bit (1 = read). A slave answers every address it Matches(); a START
// that nobody acknowledges leaves the bus idle, where reads see 0xFF (the
// pull-ups) and writes are not acknowledged.
#ifndef PLOVIXSIM_I2C_BUS_H
#define PLOVIXSIM_I2C_BUS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plovixsim {

class I2cSlave {
 public:
  virtual ~I2cSlave() = default;
  // True when the slave acknowledges this address (bit 0 ignored).
  virtual bool Matches(std::uint8_t address) const = 0;
  // A START or repeated START with an address that this slave acknowledged.
  virtual void Start(std::uint8_t address) = 0;
  // A byte written by the master; true for ACK.
  virtual bool Write(std::uint8_t byte) = 0;
  // A byte read by the master.
  virtual std::uint8_t Read() = 0;
  // `count` bytes read by the master in one run; the same as that many
  // Read() calls, which slaves with a memory array do as block copies.
  virtual void ReadBlock(std::uint8_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = Read();
  }
  // STOP ends the slave's transfer.
  virtual void Stop() = 0;
  // A START to another slave interrupted this one's transfer (no STOP).
  virtual void Abandon() = 0;
  // Power-on state; memory contents are kept.
  virtual void Reset() = 0;
  // Lowest address (bit 0 clear) that the slave answers.
  virtual std::uint8_t BaseAddress() const = 0;
  virtual std::string Describe() const = 0;
};

class I2cBus {
 public:
  // Refused (false) when the slave would share an address with another.
  bool Attach(std::unique_ptr<I2cSlave> slave, std::string* error = nullptr);
  // Detaches the slave answering `address`; false when there is none.
  bool Detach(std::uint8_t address);
  I2cSlave* Find(std::uint8_t address) const;
  const std::vector<std::unique_ptr<I2cSlave>>& Slaves() const { return slaves_; }

  // START (or repeated START) and the address byte; true when acknowledged.
  bool Start(std::uint8_t address);
  bool WriteByte(std::uint8_t byte);
  std::uint8_t ReadByte();
  // `count` bytes read in a row, as many ReadByte() calls.
  void ReadBlock(std::uint8_t* out, std::size_t count);
  void Stop();
  void Reset();

 private:
  std::vector<std::unique_ptr<I2cSlave>> slaves_;
  I2cSlave* active_ = nullptr;  // the slave that acknowledged the last START
};

}  // namespace plovixsim

#endif  // PLOVIXSIM_I2C_BUS_H
