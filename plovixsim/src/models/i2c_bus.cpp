/*
 * Routes bus traffic to the attached slaves, which the bus owns. Start selects the slave that
 * matches the address and remembers it in active_; bytes then go to that slave until Stop or
 * another Start. With no slave selected, writes are refused and reads give 0xFF.
 */
#include "plovixsim/i2c_bus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace plovixsim {

bool I2cBus::Attach(std::unique_ptr<I2cSlave> slave, std::string* error) {
  // A slave may answer to several addresses, so all even ones are tried (bit 0 is the read flag).
  // On a clash the new slave is destroyed with the parameter and the bus stays unchanged.
  for (unsigned address = 0; address < 256; address += 2) {
    auto byte = static_cast<std::uint8_t>(address);
    if (!slave->Matches(byte)) continue;
    if (I2cSlave* other = Find(byte)) {
      if (error) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%02X", address);
        *error = slave->Describe() + " would share address " + text + " with " + other->Describe();
      }
      return false;
    }
  }
  slaves_.push_back(std::move(slave));
  return true;
}

bool I2cBus::Detach(std::uint8_t address) {
  auto it = std::find_if(slaves_.begin(), slaves_.end(),
                         [address](const auto& s) { return s->Matches(address); });
  if (it == slaves_.end()) return false;
  // Must precede the erase, which destroys the slave and would leave active_ dangling.
  if (active_ == it->get()) active_ = nullptr;
  slaves_.erase(it);
  return true;
}

I2cSlave* I2cBus::Find(std::uint8_t address) const {
  for (const auto& slave : slaves_) {
    if (slave->Matches(address)) return slave.get();
  }
  return nullptr;
}

bool I2cBus::Start(std::uint8_t address) {
  I2cSlave* target = Find(address);
  // A repeated start that moves to another slave ends the old transfer without a stop, so an
  // EEPROM drops its latched data.
  if (active_ && active_ != target) active_->Abandon();
  active_ = target;
  if (!active_) return false;
  active_->Start(address);
  return true;
}

bool I2cBus::WriteByte(std::uint8_t byte) { return active_ ? active_->Write(byte) : false; }

std::uint8_t I2cBus::ReadByte() { return active_ ? active_->Read() : 0xFF; }

void I2cBus::ReadBlock(std::uint8_t* out, std::size_t count) {
  if (active_) {
    active_->ReadBlock(out, count);
  } else {
    std::memset(out, 0xFF, count);
  }
}

void I2cBus::Stop() {
  if (active_) active_->Stop();
  active_ = nullptr;
}

// Resets the slaves but leaves them attached.
void I2cBus::Reset() {
  active_ = nullptr;
  for (auto& slave : slaves_) slave->Reset();
}

}  // namespace plovixsim
