// A plain I2C register slave: 256 byte registers behind a register pointer.
//
//   write: START, slave(W), pointer, data...: the first byte loads the
//          pointer, each further byte is stored and advances it
//   read:  START, slave(R), data...: registers from the pointer on
//
// The pointer wraps from 0xFF to 0x00. Registers start at 0x00.
#ifndef PLOVIXSIM_REGISTER_SLAVE_H
#define PLOVIXSIM_REGISTER_SLAVE_H

#include <array>
#include <cstdint>

#include "plovixsim/i2c_bus.h"

namespace plovixsim {

class RegisterSlave : public I2cSlave {
 public:
  explicit RegisterSlave(std::uint8_t address);

  bool Matches(std::uint8_t address) const override { return (address & 0xFE) == address_; }
  void Start(std::uint8_t address) override;
  bool Write(std::uint8_t byte) override;
  std::uint8_t Read() override;
  void ReadBlock(std::uint8_t* out, std::size_t count) override;
  void Stop() override { expectPointer_ = false; }
  void Abandon() override { expectPointer_ = false; }
  void Reset() override;
  std::uint8_t BaseAddress() const override { return address_; }
  std::string Describe() const override;

  std::array<std::uint8_t, 256>& Registers() { return registers_; }

 private:
  const std::uint8_t address_;                 // slave address, bit 0 clear
  std::array<std::uint8_t, 256> registers_{};  // register contents
  std::uint8_t pointer_ = 0;                   // next register read or written
  bool expectPointer_ = false;                 // a write's first byte is the pointer
};

}  // namespace plovixsim

#endif  // PLOVIXSIM_REGISTER_SLAVE_H
