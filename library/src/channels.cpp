// The control and bulk channels of an open device handle, and the reply
// check. Each call makes its own Overlapped record and event, and has ended
// its request and closed its event before it returns: a wait that runs out
// cancels the request and then waits, without limit, until the request has
// ended, so the driver never touches a released buffer or event.
#include "channels.h"

#include <cstring>

#include "plovix_driver/driver_interface.h"
#include "quarnel.h"
#include "trace.h"

namespace quarnel {
namespace {

// One overlapped request's record and event, closed on every path.
class Request {
 public:
  Request() : overlapped_{platform::CreateEvent(), 0} {}
  ~Request() {
    if (overlapped_.event != platform::kNoEvent) platform::CloseEvent(overlapped_.event);
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  bool HasEvent() const { return overlapped_.event != platform::kNoEvent; }
  platform::Overlapped* overlapped() { return &overlapped_; }

  // True when the pending request ended within `ms`. Otherwise cancels it and
  // waits until it has ended, then returns false.
  bool Wait(platform::Handle handle, std::uint32_t ms) {
    if (platform::WaitForSingleObject(overlapped_.event, ms) == platform::kWaitObject0) {
      return true;
    }
    platform::CancelIoEx(handle, &overlapped_);
    std::uint32_t count = 0;
    platform::GetOverlappedResult(handle, &overlapped_, &count, true);
    return false;
  }

 private:
  platform::Overlapped overlapped_;
};

}  // namespace

std::uint32_t BulkWaitMs(std::uint32_t length, std::uint16_t unit) {
  return static_cast<std::uint32_t>(unit) * (length / 64u + 1u);
}

bool DeviceControlWrite(platform::Handle handle, const std::uint8_t* request,
                        std::uint32_t length) {
  LogPrintf("%s++\n", "DeviceControlWrite");
  bool ok = false;
  {
    Request io;
    if (io.HasEvent()) {
      if (platform::DeviceIoControl(handle, plovix_driver::IOCTL_CONTROL_WRITE, request, length,
                                    nullptr, 0, io.overlapped())) {
        ok = true;
      } else if (platform::LastError() == plovix_driver::kErrorIoPending) {
        // Signalled in time counts as done; the completion is not read.
        ok = io.Wait(handle, CONTROL_WAIT_MS);
      }
    }
  }
  if (!ok) LogPrintf("DeviceIoControl fail\n");
  LogPrintf("%s--\n", "DeviceControlWrite");
  return ok;
}

bool DeviceControlRead(platform::Handle handle, std::uint8_t* reply, std::uint32_t length) {
  LogPrintf("%s++\n", "DeviceControlRead");
  bool ok = false;
  {
    Request io;
    bool ended = false;
    if (io.HasEvent()) {
      if (platform::DeviceIoControl(handle, plovix_driver::IOCTL_CONTROL_READ, nullptr, 0, reply,
                                    length, io.overlapped())) {
        ok = true;
      } else if (platform::LastError() == plovix_driver::kErrorIoPending) {
        ended = io.Wait(handle, CONTROL_WAIT_MS);
      }
    }
    if (ended) {
      std::uint32_t count = 0;
      const bool result = platform::GetOverlappedResult(handle, io.overlapped(), &count, true);
      if (count == 0) {
        LogPrintf("dRead is 0\n");
      } else {
        ok = result;
      }
    } else if (!ok) {
      LogPrintf("DeviceIoControl fail\n");
    }
  }
  LogPrintf("%s--\n", "DeviceControlRead");
  return ok;
}

bool ORV_Tx(platform::Handle handle, const std::uint8_t* frame, std::uint32_t length,
            std::uint16_t unit) {
  LogPrintf("%s++\n", "ORV_Tx");
  bool ok = false;
  {
    Request io;
    const std::uint32_t waitMs = BulkWaitMs(length, unit);
    std::uint32_t error = plovix_driver::kErrorNotEnoughMemory;
    bool completed = false;
    if (io.HasEvent()) {
      // An answer still queued from an earlier exchange (one that came after
      // its read gave up) is dropped, so it is never taken for this frame's.
      platform::FlushPipe(handle);
      completed = platform::WriteFile(handle, frame, length, io.overlapped());
      error = platform::LastError();
    }
    if (completed) {
      ok = true;
    } else if (error != plovix_driver::kErrorIoPending) {
      LogPrintf("WriteFile fail err=%d\n", error);
    } else if (!io.Wait(handle, waitMs)) {
      LogPrintf("WriteFile fail err=%d\n", plovix_driver::kErrorIoPending);
    } else {
      std::uint32_t count = 0;
      const bool result = platform::GetOverlappedResult(handle, io.overlapped(), &count, true);
      if (count == 0) {
        LogPrintf("wTxSize is 0\n");
      } else {
        ok = result;
      }
    }
  }
  LogPrintf("%s--\n", "ORV_Tx");
  return ok;
}

bool ORV_Rx(platform::Handle handle, std::uint8_t* buffer, std::uint32_t length,
            std::uint16_t unit) {
  LogPrintf("%s++\n", "ORV_Rx");
  bool ok = false;
  {
    Request io;
    const std::uint32_t waitMs = BulkWaitMs(length, unit);
    std::memset(buffer, 0, length);
    std::uint32_t count = 0;
    std::uint32_t error = plovix_driver::kErrorNotEnoughMemory;
    bool completed = false;
    if (io.HasEvent()) {
      completed = platform::ReadFile(handle, buffer, length, &count, io.overlapped());
      error = platform::LastError();
    }
    if (completed) {
      if (count != 0) {
        ok = true;
      } else {
        LogPrintf("wRxSize equal to 0");
      }
    } else if (error != plovix_driver::kErrorIoPending || !io.Wait(handle, waitMs)) {
      LogPrintf("ReadFile fail\n");
    } else {
      const bool result = platform::GetOverlappedResult(handle, io.overlapped(), &count, true);
      LogPrintf("%s wRxSize=%d\n", "WAIT_OBJECT_0", count);
      ok = result && count != 0;
    }
  }
  LogPrintf("%s--\n", "ORV_Rx");
  return ok;
}

bool VerifyCheckSum(const std::uint8_t* reply, std::uint32_t length) {
  LogPrintf("%s++\n", "VerifyCheckSum");
  // The trace shows the first four bytes; bytes past a shorter reply show 0.
  unsigned shown[4] = {0, 0, 0, 0};
  for (std::uint32_t i = 0; i < 4 && i < length; ++i) shown[i] = reply[i];
  LogPrintf("bySum = %x  pbyBuff= %x %x %x %x\n", shown[0], shown[0], shown[1], shown[2], shown[3]);
  const bool ok = length > 0 && static_cast<unsigned>(reply[0]) + reply[length - 1] == 256u;
  LogPrintf(ok ? "check sum ok!\n" : "check sum fail!\n");
  LogPrintf("%s--\n", "VerifyCheckSum");
  return ok;
}

bool ReplyValid(const std::uint8_t* reply, std::uint32_t length, std::uint8_t module) {
  return length > 0 && reply[0] == module && VerifyCheckSum(reply, length);
}

QueryFailure ControlQuery(platform::Handle handle, const std::uint8_t* request,
                          std::uint32_t requestLength, std::uint8_t* reply,
                          std::uint32_t replyLength) {
  if (!DeviceControlWrite(handle, request, requestLength)) return QueryFailure::kWrite;
  if (!DeviceControlRead(handle, reply, replyLength) ||
      !ReplyValid(reply, replyLength, request[0])) {
    return QueryFailure::kRead;
  }
  return QueryFailure::kNone;
}

}  // namespace quarnel
