// I2C module (0x81).
//
//   channel  request                                      reply / answer
//   control  [81 12 rate address]                         none
//   control  [81 13]                                      [81 rate address 7F]
//   control  [81 16]                                      [81 first acknowledging address 7F], 0 =
//   none control  [81 14]                                      none: rate 0, address 0xA0 bulk [81
//   11 slave n lenH lenL cmd[n] data[len]]   [81] all bytes acknowledged, [00] not bulk     [81 10
//   slave n lenH lenL cmd[n]]             [81 data[len] 7F]; [81 00... 00] unacknowledged
//
// Write: START slave(W), command bytes, data bytes, STOP. Read: with
// command bytes START slave(W), the command bytes and a repeated START;
// then START slave(R), len bytes, STOP. The master gives up at the first
// byte that is not acknowledged. A read nobody acknowledged answers zeros
// with a 00 check byte, so the host's reply check fails.
#include "firmware/firmware_state.h"

namespace plovixsim {
namespace {

std::optional<Bytes> Transfer(FirmwareState& state, const Frame& frame) {
  const Bytes& b = frame.bytes;
  if (frame.channel != Channel::kBulk) return Drop(frame, "I2C transfer on the control channel");
  if (b.size() < 6) return Drop(frame, "I2C transfer too short");
  const std::uint8_t slave = b[2] & 0xFE;
  const std::size_t n = b[3];
  const std::size_t length = (static_cast<std::size_t>(b[4]) << 8) | b[5];
  const bool write = frame.Sub() == SUB_WRITE;
  if (b.size() != 6 + n + (write ? length : 0)) return Drop(frame, "I2C transfer length mismatch");

  I2cBus& bus = state.i2c;
  if (write) {
    bool acked = bus.Start(slave);
    for (std::size_t i = 6; acked && i < b.size(); ++i) acked = bus.WriteByte(b[i]);
    bus.Stop();
    return Bytes{static_cast<std::uint8_t>(acked ? MOD_I2C : 0x00)};
  }
  bool acked = true;
  if (n > 0) {
    acked = bus.Start(slave);
    for (std::size_t i = 0; acked && i < n; ++i) acked = bus.WriteByte(b[6 + i]);
  }
  if (acked) acked = bus.Start(static_cast<std::uint8_t>(slave | 1));
  Bytes answer(length + 2, 0x00);
  answer[0] = MOD_I2C;
  if (acked) {
    bus.ReadBlock(answer.data() + 1, length);
    answer[length + 1] = 256 - MOD_I2C;
  }
  bus.Stop();
  return answer;
}

}  // namespace

std::optional<Bytes> HandleI2c(FirmwareState& state, const Frame& frame) {
  switch (frame.Sub()) {
    case SUB_READ:
    case SUB_WRITE:
      return Transfer(state, frame);
    case SUB_SET_CONFIG:
      if (!frame.Is(Channel::kControl, 4)) return Drop(frame, "malformed I2C configuration");
      state.i2cRate = frame.bytes[2];
      state.i2cAddress = frame.bytes[3];
      return std::nullopt;
    case SUB_GET_CONFIG:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed I2C configuration query");
      return CheckedReply(MOD_I2C, {state.i2cRate, state.i2cAddress});
    case SUB_AUTO_ADDRESS: {
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed I2C address search");
      std::uint8_t found = 0;
      for (unsigned address = 0x08; address <= 0x77 && found == 0; ++address) {
        const auto byte = static_cast<std::uint8_t>(address << 1);
        if (state.i2c.Start(byte)) found = byte;
        state.i2c.Stop();
      }
      return CheckedReply(MOD_I2C, {found});
    }
    case SUB_RESET:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed I2C reset");
      state.i2cRate = 0;
      state.i2cAddress = kDefaultI2cAddress;
      state.i2c.Reset();
      return std::nullopt;
    default:
      return Drop(frame, "unknown I2C sub-command");
  }
}

}  // namespace plovixsim
