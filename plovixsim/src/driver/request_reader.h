// The host's requests as the driver stand-in reads them off a connection:
// each receive takes whatever has arrived, so a request and its payload (or
// several requests) cost one system call. Blocks until a whole request is
// there.
#ifndef PLOVIXSIM_DRIVER_REQUEST_READER_H
#define PLOVIXSIM_DRIVER_REQUEST_READER_H

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plovix_driver/wire.h"

namespace plovixsim::driver {

namespace wire = plovix_driver::wire;

class RequestReader {
 public:
  explicit RequestReader(int fd) : fd_(fd), buffer_(kSize) {}

  // The next request and its payload; false at the end of the stream, on
  // an error, or for a payload longer than the wire allows.
  bool Next(wire::Request* request, std::vector<std::uint8_t>* payload) {
    if (!Fill(sizeof(*request))) return false;
    std::memcpy(request, buffer_.data() + begin_, sizeof(*request));
    begin_ += sizeof(*request);
    if (request->inLength > wire::kMaxPayload || request->outLength > wire::kMaxPayload) {
      return false;
    }
    payload->resize(request->inLength);
    const std::size_t here = std::min<std::size_t>(end_ - begin_, request->inLength);
    if (here > 0) std::memcpy(payload->data(), buffer_.data() + begin_, here);
    begin_ += here;
    // A payload larger than what came with its header is received in place.
    return here == request->inLength ||
           wire::RecvAll(fd_, payload->data() + here, request->inLength - here);
  }

 private:
  static constexpr std::size_t kSize = 64 * 1024;

  // Until `length` bytes are buffered.
  bool Fill(std::size_t length) {
    if (end_ - begin_ >= length) return true;
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    while (end_ < length) {
      const ssize_t n = ::recv(fd_, buffer_.data() + end_, kSize - end_, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      end_ += static_cast<std::size_t>(n);
    }
    return true;
  }

  int fd_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace plovixsim::driver

#endif  // PLOVIXSIM_DRIVER_REQUEST_READER_H
