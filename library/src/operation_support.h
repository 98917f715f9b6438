// What every device operation export shares: its indexed entry and exit
// trace lines, the refusal of an index that names no slot, the slot's handle
// as this process may use it, and request buffers obtained per call.
#ifndef QUARNEL_OPERATION_SUPPORT_H
#define QUARNEL_OPERATION_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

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
