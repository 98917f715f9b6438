#include "driver/control_channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>

#include "plovix_driver/device_nodes.h"
#include "plovix_driver/wire.h"

namespace plovixsim::driver {

namespace wire = plovix_driver::wire;

namespace {

constexpr std::uint32_t kMaxArgs = 256;

// The length goes out in the machine's own byte order, which suits a socket that joins two
// processes on one host.
bool SendText(int fd, const std::string& text) {
  const auto length = static_cast<std::uint32_t>(text.size());
  return wire::SendAll(fd, &length, sizeof(length)) && wire::SendAll(fd, text.data(), length);
}

bool RecvText(int fd, std::string* text) {
  std::uint32_t length = 0;
  // The length is checked before the resize, so a bad prefix can't cause a huge allocation.
  if (!wire::RecvAll(fd, &length, sizeof(length)) || length > wire::kMaxPayload) return false;
  text->resize(length);
  // An empty text is valid and has no bytes to wait for.
  return length == 0 || wire::RecvAll(fd, text->data(), length);
}

}  // namespace

ControlServer::ControlServer(const std::string& directory, CommandHandler handler)
    : handler_(std::move(handler)),
      node_(std::make_unique<NodeListener>(directory, kControlSocketName,
                                           [this](int fd) { Serve(fd); })) {}

bool ControlServer::Publish(std::string* error) { return node_->Publish(error); }

void ControlServer::Stop() { node_->Stop(); }

// Commands run one at a time, on the accepting thread.
void ControlServer::Serve(int fd) {
  // Ends a receive after 10 seconds without data, so a silent client can't hold up the accepting
  // thread for good. It applies to each receive, not to the whole command.
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  std::uint32_t count = 0;
  std::vector<std::string> args;
  bool ok = wire::RecvAll(fd, &count, sizeof(count)) && count <= kMaxArgs;
  // Stops at the first bad argument; the handler is then not run and the client sees the socket
  // close without a status.
  for (std::uint32_t i = 0; ok && i < count; ++i) {
    args.emplace_back();
    ok = RecvText(fd, &args.back());
  }
  if (ok) {
    std::string output;
    // The cast is undone by the client: -1 travels as 4294967295 and becomes -1 again.
    const auto status = static_cast<std::uint32_t>(handler_(args, &output));
    if (wire::SendAll(fd, &status, sizeof(status))) SendText(fd, output);
  }
  ::close(fd);
}

bool SendControlCommand(const std::string& directory, const std::vector<std::string>& args,
                        int* status, std::string* output) {
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return false;
  sockaddr_un address{};
  socklen_t length = 0;
  int fd = -1;
  if (plovix_driver::NodeAddress(dirFd, kControlSocketName, &address, &length)) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::close(dirFd);
  if (fd < 0) return false;
  const auto count = static_cast<std::uint32_t>(args.size());
  bool ok = wire::SendAll(fd, &count, sizeof(count));
  for (const std::string& arg : args) ok = ok && SendText(fd, arg);
  std::uint32_t result = 1;
  ok = ok && wire::RecvAll(fd, &result, sizeof(result)) && RecvText(fd, output);
  ::close(fd);
  if (!ok) return false;
  *status = static_cast<int>(result);
  return true;
}

}  // namespace plovixsim::driver
