// SPI module (0x82).
//
//   channel  request                              reply / answer
//   control  [82 12 config]                       none
//   control  [82 13]                              [82 config 7E]
//   control  [82 14]                              none: config 0, slave buffer emptied
//   bulk     [82 11 n lenH lenL cmd[n] data[len]] none: CS low, cmd and data out, CS high
//   bulk     [82 10 n lenH lenL cmd[n]]           [82 data[len] 7E]: cmd out, len bytes in (MOSI
//   FF) bulk     [82 17 n 00 n test[n]]               [82 in[n] 7E]: full-duplex transfer of test
//   bytes
//
// In slave mode (config bit 7) the adapter clocks nothing itself: a read
// with n = 0 hands out the bytes an outside master sent, oldest first.
// When fewer are waiting than asked for, the answer holds only those
// (shorter than the host expects, so its reply check fails).
#include <algorithm>

#include "firmware/firmware_state.h"
#include "plovixsim/model_log.h"

namespace plovixsim {
namespace {

std::optional<Bytes> SlaveRead(FirmwareState& state, const Frame& frame, std::size_t n,
                               std::size_t length) {
  if (n != 0) return Drop(frame, "SPI slave read with command bytes");
  const std::size_t count = std::min(length, state.spiSlaveBytes.size());
  if (count < length) Log(LogKind::kHostMisuse, "SPI slave", "read of more bytes than received");
  Bytes data(state.spiSlaveBytes.begin(), state.spiSlaveBytes.begin() + static_cast<long>(count));
  state.spiSlaveBytes.erase(state.spiSlaveBytes.begin(),
                            state.spiSlaveBytes.begin() + static_cast<long>(count));
  return CheckedReply(MOD_SPI, data);
}

std::optional<Bytes> Transfer(FirmwareState& state, const Frame& frame) {
  const Bytes& b = frame.bytes;
  if (frame.channel != Channel::kBulk) return Drop(frame, "SPI transfer on the control channel");
  if (b.size() < 5) return Drop(frame, "SPI transfer too short");
  const std::size_t n = b[2];
  const std::size_t length = (static_cast<std::size_t>(b[3]) << 8) | b[4];
  const std::uint8_t sub = frame.Sub();
  const std::size_t expected = 5 + n + (sub == SUB_WRITE ? length : 0);
  if (b.size() != expected || (sub == SUB_TEST && length != n)) {
    return Drop(frame, "SPI transfer length mismatch");
  }
  const bool slaveMode = (state.spiConfig & SPI_SLAVE) != 0;
  if (slaveMode) {
    if (sub == SUB_READ) return SlaveRead(state, frame, n, length);
    Log(LogKind::kHostMisuse, "SPI", "master transfer in slave mode not carried out");
    return std::nullopt;
  }

  // The answer is built in place: [82, the bytes clocked in, 7E].
  SpiPart& part = *state.spiPart;
  part.Select();
  std::optional<Bytes> answer;
  if (sub == SUB_WRITE) {
    part.WriteBlock(b.data() + 5, b.size() - 5);
  } else {
    const std::size_t count = sub == SUB_TEST ? n : length;
    answer.emplace(count + 2);
    Bytes& in = *answer;
    in.front() = MOD_SPI;
    if (sub == SUB_TEST) {
      for (std::size_t i = 0; i < n; ++i) in[1 + i] = part.Transfer(b[5 + i]);
    } else {
      part.WriteBlock(b.data() + 5, n);
      part.ReadBlock(in.data() + 1, length);
    }
    in.back() = static_cast<std::uint8_t>(256 - MOD_SPI);
  }
  part.Deselect();
  return answer;
}

}  // namespace

std::optional<Bytes> HandleSpi(FirmwareState& state, const Frame& frame) {
  switch (frame.Sub()) {
    case SUB_READ:
    case SUB_WRITE:
    case SUB_TEST:
      return Transfer(state, frame);
    case SUB_SET_CONFIG:
      if (!frame.Is(Channel::kControl, 3)) return Drop(frame, "malformed SPI configuration");
      state.spiConfig = frame.bytes[2];
      if (!(state.spiConfig & SPI_SLAVE)) state.spiSlaveBytes.clear();
      return std::nullopt;
    case SUB_GET_CONFIG:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed SPI configuration query");
      return CheckedReply(MOD_SPI, {state.spiConfig});
    case SUB_RESET:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed SPI reset");
      state.spiConfig = 0;
      state.spiSlaveBytes.clear();
      return std::nullopt;
    default:
      return Drop(frame, "unknown SPI sub-command");
  }
}

}  // namespace plovixsim
