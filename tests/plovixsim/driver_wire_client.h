// A bare client of the driver stand-in's wire, for tests of the stand-in
// without the library: one connection, requests sent and completions read
// one at a time.
#ifndef PLOVIX_TESTS_DRIVER_WIRE_CLIENT_H
#define PLOVIX_TESTS_DRIVER_WIRE_CLIENT_H

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plovix_driver/device_nodes.h"
#include "plovix_driver/wire.h"
#include "plovixsim/simulator.h"

namespace wire = plovix_driver::wire;

struct Completion {
  std::uint32_t type;  // kComplete, or kAnswer: a pipe answer
  std::uint32_t id;
  std::uint32_t status;
  std::uint32_t count;
  plovixsim::Bytes bytes;
};

class WireClient {
 public:
  WireClient(const std::string& directory, const std::string& name) {
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    sockaddr_un address{};
    socklen_t length = 0;
    if (dirFd >= 0 && plovix_driver::NodeAddress(dirFd, name, &address, &length)) {
      fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        ::close(fd_);
        fd_ = -1;
      }
    }
    if (dirFd >= 0) ::close(dirFd);
  }
  ~WireClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }

  // The OPEN handshake's status, or nullopt when the connection failed.
  std::optional<std::uint32_t> Open() {
    const wire::Request open{wire::kOpen, 0, 0, 0, 0};
    wire::Reply reply{};
    if (fd_ < 0 || !wire::SendAll(fd_, &open, sizeof(open)) ||
        !wire::RecvAll(fd_, &reply, sizeof(reply)) || reply.type != wire::kOpened) {
      return std::nullopt;
    }
    return reply.status;
  }

  bool Send(std::uint32_t type, std::uint32_t id, std::uint32_t code, const plovixsim::Bytes& in,
            std::uint32_t outLength) {
    const wire::Request request{type, id, code, static_cast<std::uint32_t>(in.size()), outLength};
    return wire::SendAll(fd_, &request, sizeof(request)) &&
           (in.empty() || wire::SendAll(fd_, in.data(), in.size()));
  }

  // The next completion within `ms`, or nullopt (nothing came, or the end).
  std::optional<Completion> Next(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return std::nullopt;
    wire::Reply reply{};
    if (!wire::RecvAll(fd_, &reply, sizeof(reply))) return std::nullopt;
    Completion completion{reply.type, reply.id, reply.status, reply.count,
                          plovixsim::Bytes(reply.length)};
    if (reply.length > 0 && !wire::RecvAll(fd_, completion.bytes.data(), reply.length)) {
      return std::nullopt;
    }
    return completion;
  }

  // True once the stand-in has closed the connection.
  bool ClosedByPeer(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return false;
    char byte;
    return ::recv(fd_, &byte, 1, MSG_PEEK) == 0;
  }

 private:
  int fd_ = -1;
};

#endif  // PLOVIX_TESTS_DRIVER_WIRE_CLIENT_H
