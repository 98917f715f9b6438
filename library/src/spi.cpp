// SPI operations.
//
// Control requests (control channel, CONTROL_WAIT_MS per step):
//
//   export              request              reply
//   TAQIO_SPISetConfig  82 12 spiConfig      none
//   TAQIO_SPIGetConfig  82 13                82 spiConfig 7E
//
// Transfer frame (bulk channel; sent with unit spiWriteTimeout, answer
// received with unit spiReadTimeout). No slave byte, so the header is 5:
//
//   byte        content
//   0           82 (MOD_SPI)
//   1           10 read / 11 write / 17 test
//   2           n, command bytes (test: testLen, the bytes to clock out)
//   3, 4        data length, high byte first (test: 00 testLen)
//   5..4+n      command bytes (test: the bytes to clock out)
//   5+n..       data bytes, writes only
//
// A read or a test answers [82, data..., 7E] (data length + 2 bytes); a
// write reads no answer.
#include <array>
#include <cstring>

#include "channels.h"
#include "operation_support.h"

namespace quarnel {
namespace {

constexpr std::size_t kSpiHeader = 5;
// A read's or a test's request: the header and at most 255 command bytes.
constexpr std::size_t kMaxQueryFrame = kSpiHeader + 255;

// "%s \n": the SPI exports' failure lines carry a blank before the line end.
void TraceFailure(const char* text) { LogPrintf("%s \n", text); }

std::size_t WriteHeader(std::uint8_t* frame, std::uint8_t sub, std::uint8_t commandCount,
                        std::uint16_t dataLen) {
  frame[0] = MOD_SPI;
  frame[1] = sub;
  frame[2] = commandCount;
  frame[3] = static_cast<std::uint8_t>(dataLen >> 8);
  frame[4] = static_cast<std::uint8_t>(dataLen);
  return kSpiHeader;
}

// Sends `frame` and receives [MOD_SPI, data..., check] into `answer`; on
// success copies the data into `out`. The caller's buffer is written only
// after the echo and the check have passed.
bool QueryExchange(std::uint8_t deviceIndex, const std::uint8_t* frame, std::size_t frameLength,
                   std::uint8_t* out, std::uint16_t dataLen, bool traceLength) {
  const platform::Handle handle = DeviceHandle(deviceIndex);
  const DeviceEntry& entry = Table().entries[deviceIndex];
  const std::uint32_t answerLength = std::uint32_t{dataLen} + 2;
  RequestBuffer answer;
  if (!ObtainBuffer(answer, answerLength)) return false;
  if (!ORV_Tx(handle, frame, static_cast<std::uint32_t>(frameLength),
              LoadField(entry.spiWriteTimeout))) {
    TraceFailure("ORV_Tx fail");
    return false;
  }
  if (traceLength) LogPrintf("%d\n", static_cast<int>(dataLen));
  if (!ORV_Rx(handle, answer.data(), answerLength, LoadField(entry.spiReadTimeout))) {
    TraceFailure("ORV_Rx fail");
    return false;
  }
  if (!ReplyValid(answer.data(), answerLength, MOD_SPI)) {
    TraceFailure("verify fail");
    return false;
  }
  if (dataLen != 0) std::memcpy(out, answer.data() + 1, dataLen);
  return true;
}

// TAQIO_SPIRead and TAQIO_SPITest: a frame of `sub` that carries `cmdLen`
// bytes to clock out, answered with `dataLen` bytes for `out`. Only a read
// traces its length after the send.
bool QueryExport(const char* name, std::uint8_t deviceIndex, std::uint8_t sub,
                 const std::uint8_t* cmd, std::uint8_t cmdLen, std::uint8_t* out,
                 std::uint16_t dataLen) {
  TraceEntry(deviceIndex, name);
  if (IndexRefused(deviceIndex, name)) return false;
  bool ok = false;
  if (BufferUsable(cmd, cmdLen) && BufferUsable(out, dataLen)) {
    std::array<std::uint8_t, kMaxQueryFrame> frame{};
    std::size_t length = WriteHeader(frame.data(), sub, cmdLen, dataLen);
    if (cmdLen != 0) std::memcpy(frame.data() + length, cmd, cmdLen);
    length += cmdLen;
    ok = QueryExchange(deviceIndex, frame.data(), length, out, dataLen, sub == SUB_READ);
  }
  TraceExit(deviceIndex, name);
  return ok;
}

}  // namespace
}  // namespace quarnel

using namespace quarnel;

extern "C" {

QUARNEL_API bool TAQIO_SPISetConfig(std::uint8_t deviceIndex, std::uint8_t spiConfig,
                                    std::uint32_t timeouts) {
  static const char kName[] = "TAQIO_SPISetConfig";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  DeviceEntry& entry = Table().entries[deviceIndex];
  // The units are kept before anything is sent and stay when the send fails.
  StoreTimeouts(entry.spiReadTimeout, entry.spiWriteTimeout, timeouts);
  const std::uint8_t request[3] = {MOD_SPI, SUB_SET_CONFIG, spiConfig};
  const bool sent = DeviceControlWrite(DeviceHandle(deviceIndex), request, sizeof request);
  TraceExit(deviceIndex, kName);
  return sent;
}

QUARNEL_API bool TAQIO_SPIGetConfig(std::uint8_t deviceIndex, std::uint8_t* spiConfig,
                                    std::uint32_t* timeouts) {
  static const char kName[] = "TAQIO_SPIGetConfig";
  // Every path that fetched the reply leaves under this spelling.
  static const char kFetchedName[] = "TAQIO_SpiGetConfig";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const std::uint8_t request[2] = {MOD_SPI, SUB_GET_CONFIG};
  std::uint8_t reply[3] = {};
  if (!QueryDevice(
          deviceIndex, request, sizeof request, reply, sizeof reply,
          {"DeviceControlWrite fail \n", kName, "DeviceControlRead fail \n", kFetchedName})) {
    return false;
  }
  const DeviceEntry& entry = Table().entries[deviceIndex];
  *spiConfig = reply[1];
  *timeouts = LoadTimeouts(entry.spiReadTimeout, entry.spiWriteTimeout);
  TraceExit(deviceIndex, kFetchedName);
  return true;
}

QUARNEL_API bool TAQIO_SPITest(std::uint8_t deviceIndex, const std::uint8_t* txData,
                               std::uint8_t* rxData, std::uint8_t testLen) {
  return QueryExport("TAQIO_SPITest", deviceIndex, SUB_TEST, txData, testLen, rxData, testLen);
}

QUARNEL_API bool TAQIO_SPIRead(std::uint8_t deviceIndex, const std::uint8_t* cmd,
                               std::uint8_t cmdLen, std::uint8_t* buffer, std::uint16_t dataLen) {
  return QueryExport("TAQIO_SPIRead", deviceIndex, SUB_READ, cmd, cmdLen, buffer, dataLen);
}

QUARNEL_API bool TAQIO_SPIWrite(std::uint8_t deviceIndex, const std::uint8_t* cmd,
                                std::uint8_t cmdLen, const std::uint8_t* data,
                                std::uint16_t dataLen) {
  static const char kName[] = "TAQIO_SPIWrite";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const std::size_t frameLength = kSpiHeader + cmdLen + dataLen;
  RequestBuffer frame;
  bool ok = false;
  if (BufferUsable(cmd, cmdLen) && BufferUsable(data, dataLen) &&
      ObtainBuffer(frame, frameLength)) {
    std::size_t at = WriteHeader(frame.data(), SUB_WRITE, cmdLen, dataLen);
    if (cmdLen != 0) std::memcpy(frame.data() + at, cmd, cmdLen);
    at += cmdLen;
    if (dataLen != 0) std::memcpy(frame.data() + at, data, dataLen);
    const DeviceEntry& entry = Table().entries[deviceIndex];
    ok = ORV_Tx(DeviceHandle(deviceIndex), frame.data(), static_cast<std::uint32_t>(frameLength),
                LoadField(entry.spiWriteTimeout));
    if (!ok) TraceFailure("ORV_Tx fail");
  }
  TraceExit(deviceIndex, kName);
  return ok;
}

}  // extern "C"
