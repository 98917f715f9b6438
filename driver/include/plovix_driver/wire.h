// The wire between a device handle of the library and the adapter's driver
// stand-in: one Unix stream connection per handle, fixed little-endian
// headers of 32-bit words, each followed by its payload.
//
//   library -> driver                              driver -> library
//   ------------------------------------------     ------------------------------------------
//   Request{kOpen,   0,  0,    0,     0}           Reply{kOpened,   0,  status, 0,   0}
//   Request{kIoctl,  id, code, inLen, outLen}+in   Reply{kComplete, id, status, n,   n}+n bytes
//   Request{kWrite,  id, 0,    len,   0}+frame     Reply{kComplete, id, status, len, 0}
//   Request{kCancel, id, 0,    0,     0}           the request's own kComplete, if it is
//                                                  still pending: status aborted, no bytes
//                                                  Reply{kAnswer,   0,  0,      n,   n}+n bytes
//
// OPEN comes first and once: status kErrorSuccess, kErrorAccessDenied (the
// adapter is open on another connection) or kErrorDeviceNotConnected. The
// data pipe's buffer lives on the host: the driver sends each pipe answer
// unsolicited (kAnswer), in order, as soon as it exists; an answer the
// firmware gives at once travels in the same message as, and right behind,
// the completion of the WRITE that caused it. Answers that came while nobody had
// the adapter open go to the next open right after kOpened. Every request
// gets exactly one kComplete, in any order;
// status is one of the numbers of status.h (kErrorSuccess on success). A
// request id is chosen by the library and unique on its connection. The
// driver closing the connection (the adapter was removed) ends every
// request still pending.
#ifndef PLOVIX_DRIVER_WIRE_H
#define PLOVIX_DRIVER_WIRE_H

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace plovix_driver::wire {

enum RequestType : std::uint32_t {
  kOpen = 1,
  kIoctl = 2,
  kWrite = 3,
  kCancel = 5,
};

enum ReplyType : std::uint32_t {
  kOpened = 0x81,
  kComplete = 0x82,
  kAnswer = 0x83,
};

struct Request {
  std::uint32_t type;
  std::uint32_t id;
  std::uint32_t code;       // kIoctl: the I/O control code
  std::uint32_t inLength;   // payload bytes that follow
  std::uint32_t outLength;  // most bytes the reply may carry
};

struct Reply {
  std::uint32_t type;
  std::uint32_t id;
  std::uint32_t status;
  std::uint32_t count;   // the request's byte count
  std::uint32_t length;  // payload bytes that follow (at most the request's outLength)
};

// Larger payloads are a protocol fault; the receiver drops the connection.
inline constexpr std::uint32_t kMaxPayload = 1u << 20;

// Whole-buffer transfers on a blocking stream socket; false on error or
// end of stream. EINTR is retried; SIGPIPE is never raised.
inline bool SendAll(int fd, const void* data, std::size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (length > 0) {
    const ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Several buffers in one send, so the receiver wakes once. `parts` is
// consumed.
inline bool SendParts(int fd, iovec* parts, std::size_t count) {
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = count;
  std::size_t left = 0;
  for (std::size_t i = 0; i < count; ++i) left += parts[i].iov_len;
  while (left > 0) {
    const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    left -= static_cast<std::size_t>(n);
    // Skip what went out; a short send is rare on a local stream socket.
    std::size_t sent = static_cast<std::size_t>(n);
    while (message.msg_iovlen > 0 && sent >= message.msg_iov->iov_len) {
      sent -= message.msg_iov->iov_len;
      ++message.msg_iov;
      --message.msg_iovlen;
    }
    if (message.msg_iovlen > 0) {
      message.msg_iov->iov_base = static_cast<std::uint8_t*>(message.msg_iov->iov_base) + sent;
      message.msg_iov->iov_len -= sent;
    }
  }
  return true;
}

// A header and its payload in one send.
inline bool SendWithPayload(int fd, const void* header, std::size_t headerLength,
                            const void* payload, std::size_t payloadLength) {
  iovec parts[2] = {{const_cast<void*>(header), headerLength},
                    {const_cast<void*>(payload), payloadLength}};
  return SendParts(fd, parts, payloadLength > 0 ? 2 : 1);
}

inline bool RecvAll(int fd, void* data, std::size_t length) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (length > 0) {
    const ssize_t n = ::recv(fd, p, length, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace plovix_driver::wire

#endif  // PLOVIX_DRIVER_WIRE_H
