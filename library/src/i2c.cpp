// I2C and 24Cxx EEPROM operations.
//
// Control requests (control channel, CONTROL_WAIT_MS per step):
//
//   export                   request                              reply
//   TAQIO_I2cSetConfig       81 12 rateIndex slaveAddress         none
//   TAQIO_I2cGetConfig       81 13                                81 rateIndex slaveAddress 7F
//   TAQIO_I2cAutoGetAddress  81 16                                81 address 7F
//
// Transfer frame (bulk channel; sent with unit i2cWriteTimeout, answer
// received with unit i2cReadTimeout):
//
//   byte        content
//   0           81 (MOD_I2C)
//   1           10 read / 11 write
//   2           slave byte (EEPROM: block bits ORed into bits 1-3)
//   3           n, command bytes (EEPROM: 1 or 2 address bytes)
//   4, 5        data length, high byte first
//   6..5+n      command bytes (EEPROM: memory address, high byte first)
//   6+n..       data bytes, writes only
//
// A read answers [81, data..., 7F] (data length + 2 bytes); a write answers
// one confirmation byte that must be 81. EEPROM writes go one page per
// exchange, each chunk confirmed before the next is sent.
#include <algorithm>
#include <cstring>

#include "channels.h"
#include "eeprom_table.h"
#include "operation_support.h"

namespace quarnel {
namespace {

// Bytes before the command bytes in each transfer frame: module, sub-command, slave byte, command
// count and the two length bytes. WriteHeader fills exactly these, and the buffer sizes below are
// computed from it.
constexpr std::size_t kI2cHeader = 6;
// Upper limit for the data in one EEPROM write frame, whatever page size the chip table gives. It
// also bounds the one buffer TAQIO_I2cWriteEEProm reuses for its chunks.
constexpr std::uint16_t kMaxEepromChunk = 512;

// Takes only the step word and appends " fail", so TraceFail("verify") logs "verify fail".
void TraceFail(const char* step) { LogPrintf("%s fail\n", step); }

// One bulk exchange of `frame[0..frameLength)`; the answer of
// `answerLength` bytes lands at the start of `frame`, which holds both.
enum class Exchange { kOk, kSendFailed, kReceiveFailed };

// A failed send returns at once, so no time is spent waiting for an answer to a request that did
// not go out. The wait units are loaded from the device entry at each step, so a
// TAQIO_I2cSetConfig made during a multi-page write applies from the next step on. A successful
// receive destroys the start of the request, so callers must rebuild the frame before sending
// again.
Exchange BulkExchange(platform::Handle handle, const DeviceEntry& entry, std::uint8_t* frame,
                      std::uint32_t frameLength, std::uint32_t answerLength) {
  if (!ORV_Tx(handle, frame, frameLength, LoadField(entry.i2cWriteTimeout))) {
    return Exchange::kSendFailed;
  }
  if (!ORV_Rx(handle, frame, answerLength, LoadField(entry.i2cReadTimeout))) {
    return Exchange::kReceiveFailed;
  }
  return Exchange::kOk;
}

// Reports a failed exchange with its step word; true when it succeeded.
bool ExchangeOk(Exchange result) {
  switch (result) {
    case Exchange::kOk:
      return true;
    case Exchange::kSendFailed:
      TraceFail("ORV_Tx");
      return false;
    case Exchange::kReceiveFailed:
      TraceFail("ORV_Rx");
      return false;
  }
  // No named Exchange value gets here; the line gives a value outside the enumeration a defined
  // result, failure.
  return false;
}

// Returns the offset where the command bytes start, so callers can append without repeating the
// header size. The length goes high byte first: dataLen 300 (0x012C) gives frame[4] = 0x01 and
// frame[5] = 0x2C. The frame must already have room for six bytes.
std::size_t WriteHeader(std::uint8_t* frame, std::uint8_t sub, std::uint8_t slaveByte,
                        std::uint8_t commandCount, std::uint16_t dataLen) {
  frame[0] = MOD_I2C;
  frame[1] = sub;
  frame[2] = slaveByte;
  frame[3] = commandCount;
  frame[4] = static_cast<std::uint8_t>(dataLen >> 8);
  frame[5] = static_cast<std::uint8_t>(dataLen);
  return kI2cHeader;
}

// One confirmed EEPROM page chunk of `n` bytes at `memAddress`.
bool WriteEepromChunk(platform::Handle handle, const DeviceEntry& entry, RequestBuffer& frame,
                      std::uint8_t slaveAddress, std::uint16_t pageSize, std::uint32_t memAddress,
                      const std::uint8_t* data, std::uint16_t n) {
  // Worked out anew for each chunk, because the slave byte can carry block bits of the memory
  // address and may change as a long write advances. It takes the chip's own page size, not the
  // capped chunk limit.
  const EepromAddress address = EepromAddressFor(slaveAddress, pageSize, memAddress);
  std::size_t length =
      WriteHeader(frame.data(), SUB_WRITE, address.slaveByte, address.addressCount, n);
  std::memcpy(frame.data() + length, address.bytes, address.addressCount);
  length += address.addressCount;
  // An empty chunk may come with a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (n != 0) std::memcpy(frame.data() + length, data, n);
  length += n;
  if (!ExchangeOk(
          BulkExchange(handle, entry, frame.data(), static_cast<std::uint32_t>(length), 1))) {
    return false;
  }
  // The confirmation lands on the byte where the header had put MOD_I2C itself, so the test tells
  // something only because the receive replaces that byte.
  if (frame[0] != MOD_I2C) {
    TraceFail("confirm");
    return false;
  }
  return true;
}

// A read exchange on the request's own buffer: send the frame, receive the
// dataLen + 2 answer into the same buffer, check it, and only then copy the
// data to the caller.
bool ReadExchange(std::uint8_t deviceIndex, RequestBuffer& frame, std::size_t frameLength,
                  std::uint8_t* buffer, std::uint16_t dataLen) {
  // Module byte, data and check byte. The sum is formed in a wider type because dataLen 65535
  // needs 65537, which 16 bits cannot hold. The caller must have sized the buffer for this answer
  // as well as for the request.
  const auto answerLength = static_cast<std::uint32_t>(std::size_t{dataLen} + 2);
  const DeviceEntry& entry = Table().entries[deviceIndex];
  bool ok = ExchangeOk(BulkExchange(DeviceHandle(deviceIndex), entry, frame.data(),
                                    static_cast<std::uint32_t>(frameLength), answerLength));
  if (ok && !ReplyValid(frame.data(), answerLength, MOD_I2C)) {
    TraceFail("verify");
    ok = false;
  }
  // The data starts after the module byte, hence the + 1. A caller's buffer stays untouched on
  // every failure, and a null one is allowed when dataLen is 0.
  if (ok && dataLen != 0) std::memcpy(buffer, frame.data() + 1, dataLen);
  return ok;
}

}  // namespace
}  // namespace quarnel

using namespace quarnel;

extern "C" {

QUARNEL_API bool TAQIO_I2cSetConfig(std::uint8_t deviceIndex, std::uint8_t slaveAddress,
                                    std::uint8_t rateIndex, std::uint32_t timeouts) {
  static const char kName[] = "TAQIO_I2cSetConfig";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  DeviceEntry& entry = Table().entries[deviceIndex];
  // The units are kept before anything is sent and stay when the send fails.
  StoreTimeouts(entry.i2cReadTimeout, entry.i2cWriteTimeout, timeouts);
  const std::uint8_t request[4] = {MOD_I2C, SUB_SET_CONFIG, rateIndex, slaveAddress};
  const bool sent = DeviceControlWrite(DeviceHandle(deviceIndex), request, sizeof request);
  TraceExit(deviceIndex, kName);
  return sent;
}

QUARNEL_API bool TAQIO_I2cGetConfig(std::uint8_t deviceIndex, std::uint8_t* slaveAddress,
                                    std::uint8_t* rateIndex, std::uint32_t* timeouts) {
  static const char kName[] = "TAQIO_I2cGetConfig";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const std::uint8_t request[2] = {MOD_I2C, SUB_GET_CONFIG};
  std::uint8_t reply[4] = {};
  if (!QueryDevice(deviceIndex, request, sizeof request, reply, sizeof reply,
                   {kControlWriteFailed, kName, kControlReadFailed, kName})) {
    return false;
  }
  const DeviceEntry& entry = Table().entries[deviceIndex];
  *rateIndex = reply[1];
  *slaveAddress = reply[2];
  *timeouts = LoadTimeouts(entry.i2cReadTimeout, entry.i2cWriteTimeout);
  TraceExit(deviceIndex, kName);
  return true;
}

QUARNEL_API bool TAQIO_I2cAutoGetAddress(std::uint8_t deviceIndex, std::uint8_t* slaveAddress) {
  static const char kName[] = "TAQIO_I2cAutoGetAddress";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const std::uint8_t request[2] = {MOD_I2C, SUB_AUTO_ADDRESS};
  std::uint8_t reply[3] = {};
  // A failed send leaves under the name of the address query.
  if (!QueryDevice(deviceIndex, request, sizeof request, reply, sizeof reply,
                   {kControlWriteFailed, "TAQIO_I2cGetAddress", kControlReadFailed, kName})) {
    return false;
  }
  *slaveAddress = reply[1];
  TraceExit(deviceIndex, kName);
  return true;
}

QUARNEL_API bool TAQIO_I2cRead(std::uint8_t deviceIndex, std::uint8_t slaveAddress,
                               const std::uint8_t* cmd, std::uint8_t cmdLen, std::uint8_t* buffer,
                               std::uint16_t dataLen) {
  static const char kName[] = "TAQIO_I2cRead";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const std::size_t frameLength = kI2cHeader + cmdLen;
  const std::size_t answerLength = std::size_t{dataLen} + 2;
  // One buffer serves request and answer, so it takes the larger size. With cmdLen 2 and dataLen
  // 256 the frame needs 8 bytes and the answer 258; with cmdLen 255 and dataLen 1 it is 261
  // against 3.
  RequestBuffer frame;
  if (!BufferUsable(cmd, cmdLen) || !BufferUsable(buffer, dataLen) ||
      !ObtainBuffer(frame, std::max(frameLength, answerLength))) {
    TraceExit(deviceIndex, kName);
    return false;
  }
  const std::size_t header = WriteHeader(frame.data(), SUB_READ, slaveAddress, cmdLen, dataLen);
  if (cmdLen != 0) std::memcpy(frame.data() + header, cmd, cmdLen);
  const bool ok = ReadExchange(deviceIndex, frame, frameLength, buffer, dataLen);
  TraceExit(deviceIndex, kName);
  return ok;
}

// Sends the whole payload in one frame, with no splitting at page boundaries; TAQIO_I2cWriteEEProm
// does that.
QUARNEL_API bool TAQIO_I2cWrite(std::uint8_t deviceIndex, std::uint8_t slaveAddress,
                                const std::uint8_t* cmd, std::uint8_t cmdLen,
                                const std::uint8_t* data, std::uint16_t dataLen) {
  static const char kName[] = "TAQIO_I2cWrite";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const std::size_t frameLength = kI2cHeader + cmdLen + dataLen;
  RequestBuffer frame;
  if (!BufferUsable(cmd, cmdLen) || !BufferUsable(data, dataLen) ||
      !ObtainBuffer(frame, frameLength)) {
    TraceExit(deviceIndex, kName);
    return false;
  }
  // The offset moves past each part as it is added: with cmdLen 2 the command takes bytes 6 and 7
  // and the data starts at 8.
  std::size_t at = WriteHeader(frame.data(), SUB_WRITE, slaveAddress, cmdLen, dataLen);
  if (cmdLen != 0) std::memcpy(frame.data() + at, cmd, cmdLen);
  at += cmdLen;
  if (dataLen != 0) std::memcpy(frame.data() + at, data, dataLen);
  const DeviceEntry& entry = Table().entries[deviceIndex];
  bool ok = ExchangeOk(BulkExchange(DeviceHandle(deviceIndex), entry, frame.data(),
                                    static_cast<std::uint32_t>(frameLength), 1));
  if (ok && frame[0] != MOD_I2C) {
    TraceFail("confirm");
    ok = false;
  }
  TraceExit(deviceIndex, kName);
  return ok;
}

// Unlike the EEPROM write, a read is one exchange for the full length, with the memory address
// sent once.
QUARNEL_API bool TAQIO_I2cReadEEProm(std::uint8_t deviceIndex, std::uint8_t slaveAddress,
                                     std::uint8_t chipType, std::uint32_t memAddress,
                                     std::uint8_t* buffer, std::uint16_t dataLen) {
  static const char kName[] = "TAQIO_I2cReadEEProm";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const std::size_t answerLength = std::size_t{dataLen} + 2;
  RequestBuffer frame;
  // The chip type must be checked before it indexes the page table below. The buffer minimum
  // leaves room for two address bytes, because a short read has an answer smaller than its
  // request: dataLen 1 needs 3 bytes against up to 8.
  if (chipType >= EEPROM_CHIP_TYPES || !BufferUsable(buffer, dataLen) ||
      !ObtainBuffer(frame, std::max<std::size_t>(kI2cHeader + 2, answerLength))) {
    TraceExit(deviceIndex, kName);
    return false;
  }
  const EepromAddress address =
      EepromAddressFor(slaveAddress, EepromPageSize[chipType], memAddress);
  std::size_t frameLength =
      WriteHeader(frame.data(), SUB_READ, address.slaveByte, address.addressCount, dataLen);
  std::memcpy(frame.data() + frameLength, address.bytes, address.addressCount);
  frameLength += address.addressCount;
  const bool ok = ReadExchange(deviceIndex, frame, frameLength, buffer, dataLen);
  TraceExit(deviceIndex, kName);
  return ok;
}

QUARNEL_API bool TAQIO_I2cWriteEEProm(std::uint8_t deviceIndex, std::uint8_t slaveAddress,
                                      std::uint8_t chipType, std::uint32_t memAddress,
                                      const std::uint8_t* data, std::uint16_t dataLen) {
  static const char kName[] = "TAQIO_I2cWriteEEProm";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  if (chipType >= EEPROM_CHIP_TYPES || !BufferUsable(data, dataLen)) {
    TraceExit(deviceIndex, kName);
    return false;
  }
  const std::uint16_t pageSize = EepromPageSize[chipType];
  const std::uint16_t chunkLimit = std::min(pageSize, kMaxEepromChunk);
  RequestBuffer frame;
  // Sized for the largest chunk with two address bytes and obtained once; WriteEepromChunk
  // rebuilds the whole frame in it each time.
  if (!ObtainBuffer(frame, kI2cHeader + 2 + chunkLimit)) {
    TraceExit(deviceIndex, kName);
    return false;
  }
  const platform::Handle handle = DeviceHandle(deviceIndex);
  const DeviceEntry& entry = Table().entries[deviceIndex];
  std::uint32_t address = memAddress;
  std::uint16_t done = 0;
  bool ok = true;
  // A start inside a page first fills up that page; this chunk goes even
  // when it holds no byte.
  if (address % chunkLimit != 0) {
    // Shortens the first chunk so that later ones start on a boundary. With a limit of 32, address
    // 30 and 40 bytes, the chunks are 2 bytes at 30, 32 at 32 and 6 at 64.
    const std::uint16_t n = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(chunkLimit - address % chunkLimit, dataLen));
    ok = WriteEepromChunk(handle, entry, frame, slaveAddress, pageSize, address, data, n);
    address += n;
    done = n;
  }
  // Stops at the first chunk that fails. Chunks confirmed before it are not undone, and the caller
  // gets only false, not how far the write came. An aligned start with dataLen 0 skips the loop
  // and returns true with nothing sent.
  while (ok && done < dataLen) {
    const std::uint16_t n = std::min<std::uint16_t>(dataLen - done, chunkLimit);
    ok = WriteEepromChunk(handle, entry, frame, slaveAddress, pageSize, address, data + done, n);
    address += n;
    done = static_cast<std::uint16_t>(done + n);
  }
  TraceExit(deviceIndex, kName);
  return ok;
}

}  // extern "C"
