// What every device operation export shares: its indexed entry and exit
// trace lines, the refusal of an index that names no slot, the slot's handle
// as this process may use it, its control query, and request buffers
// obtained per call.
#ifndef QUARNEL_OPERATION_SUPPORT_H
#define QUARNEL_OPERATION_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "channels.h"
#include "device_table.h"
#include "quarnel.h"
#include "trace.h"

namespace quarnel {

inline void TraceEntry(std::uint8_t deviceIndex, const char* name) {
  LogPrintf("Plovix[%d] %s++\n", static_cast<int>(deviceIndex), name);
}

inline void TraceExit(std::uint8_t deviceIndex, const char* name) {
  LogPrintf("Plovix[%d] %s--\n", static_cast<int>(deviceIndex), name);
}

// True (after writing the exit line) when the index names no slot; the
// caller then returns false without touching the table or sending anything.
inline bool IndexRefused(std::uint8_t deviceIndex, const char* name) {
  if (deviceIndex < MAX_DEVICES) return false;
  TraceExit(deviceIndex, name);
  return true;
}

// The slot's handle when this process opened the device, else the invalid
// handle, on which the first channel call fails.
inline platform::Handle DeviceHandle(std::uint8_t deviceIndex) {
  return OwnHandle(Table().entries[deviceIndex]);
}

// An export that only hands one request to the control channel: entry line,
// index refusal, the write, its failure line ("%s \n", when one is given) and
// the exit line.
inline bool SendSetting(std::uint8_t deviceIndex, const char* name, const std::uint8_t* request,
                        std::uint32_t length, const char* failureLine) {
  TraceEntry(deviceIndex, name);
  if (IndexRefused(deviceIndex, name)) return false;
  const bool sent = DeviceControlWrite(DeviceHandle(deviceIndex), request, length);
  if (!sent && failureLine != nullptr) LogPrintf("%s \n", failureLine);
  TraceExit(deviceIndex, name);
  return sent;
}

// PackedTimeouts: the read unit in bits 0 to 15, the write unit in bits 16
// to 31, kept in a pair of the slot's unit fields.
inline void StoreTimeouts(std::uint16_t& readUnit, std::uint16_t& writeUnit,
                          std::uint32_t timeouts) {
  StoreField(readUnit, static_cast<std::uint16_t>(timeouts & 0xFFFF));
  StoreField(writeUnit, static_cast<std::uint16_t>(timeouts >> 16));
}

inline std::uint32_t LoadTimeouts(const std::uint16_t& readUnit, const std::uint16_t& writeUnit) {
  return (static_cast<std::uint32_t>(LoadField(writeUnit)) << 16) | LoadField(readUnit);
}

// The failure words most control queries write, each as a line of its own.
inline constexpr char kControlWriteFailed[] = "DeviceControlWrite fail\n";
inline constexpr char kControlReadFailed[] = "DeviceControlRead fail\n";

// What an export writes when its control query fails: the failed step's line
// (as it stands), then the exit line under the name given for that step
// (null: no exit line).
struct QueryFailureLines {
  const char* writeFailed;
  const char* exitAfterWrite;
  const char* readFailed;
  const char* exitAfterRead;
};

// The control query on the slot's handle; a failure writes its step's lines.
// True when the reply passed: the export then writes its own exit line.
inline bool QueryDevice(std::uint8_t deviceIndex, const std::uint8_t* request,
                        std::uint32_t requestLength, std::uint8_t* reply, std::uint32_t replyLength,
                        const QueryFailureLines& lines) {
  const QueryFailure failure =
      ControlQuery(DeviceHandle(deviceIndex), request, requestLength, reply, replyLength);
  if (failure == QueryFailure::kNone) return true;
  const bool writeFailed = failure == QueryFailure::kWrite;
  LogPrintf("%s", writeFailed ? lines.writeFailed : lines.readFailed);
  const char* exitName = writeFailed ? lines.exitAfterWrite : lines.exitAfterRead;
  if (exitName != nullptr) TraceExit(deviceIndex, exitName);
  return false;
}

// A request's own buffer. Its bytes start as they are: every use writes
// its frame before sending it, and the bulk receive zeroes an answer's
// bytes before it reads them.
class RequestBuffer {
 public:
  std::uint8_t* data() { return bytes_.get(); }
  std::uint8_t& operator[](std::size_t index) { return bytes_[index]; }

 private:
  friend bool ObtainBuffer(RequestBuffer& buffer, std::size_t size) noexcept;
  std::unique_ptr<std::uint8_t[]> bytes_;
};

// Gives `buffer` room for `size` bytes; false when the memory cannot be had.
inline bool ObtainBuffer(RequestBuffer& buffer, std::size_t size) noexcept {
  buffer.bytes_.reset(new (std::nothrow) std::uint8_t[size]);
  return buffer.bytes_ != nullptr;
}

// A caller's buffer of `length` bytes is usable when it exists or is empty.
inline bool BufferUsable(const void* buffer, std::size_t length) {
  return buffer != nullptr || length == 0;
}

}  // namespace quarnel

#endif  // QUARNEL_OPERATION_SUPPORT_H
