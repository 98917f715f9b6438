// The two channels of an open device handle and the reply check.
//
// Control channel: a request of 2 to 12 bytes goes in as IOCTL_CONTROL_WRITE,
// its reply (3 to 50 bytes) comes back as IOCTL_CONTROL_READ; each step
// waits CONTROL_WAIT_MS. Bulk channel: a request frame is written to the
// data pipe and one answer frame is read from it; each waits
// unit * (length / 64 + 1) ms. A wait that runs out cancels the request and
// waits until it has ended before anything is released. A bulk send first
// drops the answers still queued in the pipe.
//
// Reply frame: [module echo, data..., check], check = 256 - module, so that
// byte 0 + byte n-1 == 256. The check covers no data byte.
#ifndef QUARNEL_CHANNELS_H
#define QUARNEL_CHANNELS_H

#include <cstdint>

#include "platform/platform.h"

namespace quarnel {

// The bulk wait for `length` bytes with `unit` ms per started block of 64
// bytes, computed in 32 bits.
std::uint32_t BulkWaitMs(std::uint32_t length, std::uint16_t unit);

bool DeviceControlWrite(platform::Handle handle, const std::uint8_t* request, std::uint32_t length);
bool DeviceControlRead(platform::Handle handle, std::uint8_t* reply, std::uint32_t length);
bool ORV_Tx(platform::Handle handle, const std::uint8_t* frame, std::uint32_t length,
            std::uint16_t unit);
bool ORV_Rx(platform::Handle handle, std::uint8_t* buffer, std::uint32_t length,
            std::uint16_t unit);
bool VerifyCheckSum(const std::uint8_t* reply, std::uint32_t length);

// The check of every reply that carries a check byte: byte 0 echoes the
// request's `module`, then VerifyCheckSum. An echo that fails writes no
// trace; the check writes its own lines.
bool ReplyValid(const std::uint8_t* reply, std::uint32_t length, std::uint8_t module);

// The step of a control query that failed: the write of the request, or the
// read of the reply with its echo and check.
enum class QueryFailure { kNone, kWrite, kRead };

// A control query: `request` goes out as a control write, then a reply of
// `replyLength` bytes is read and must echo request[0] and pass the check.
// Writes only the lines of the routines it calls; the caller words a failure.
QueryFailure ControlQuery(platform::Handle handle, const std::uint8_t* request,
                          std::uint32_t requestLength, std::uint8_t* reply,
                          std::uint32_t replyLength);

}  // namespace quarnel

#endif  // QUARNEL_CHANNELS_H
