// Device handles: one connection to the adapter's driver stand-in per open
// handle (wire in plovix_driver/wire.h), with a reader thread that completes the
// handle's pending overlapped requests.
//
// The data pipe's answers are buffered on this side of the wire, as a
// driver buffers them in the host: the driver pushes every answer as soon as
// it exists, ahead of the completion of the write that caused it, into the
// connection's answer queue. A pipe read takes the oldest queued answer at
// once, or waits in line for the next one; cancelling or closing ends a
// waiting read here, and an answer that comes later stays queued. An
// exchange thus costs one round trip: the write's.
//
// A request's state lives in its Overlapped record: `internal` holds the
// status in the high word (kErrorIoPending while it runs) and the byte count
// in the low word. All pending tables, answer queues and every `internal`
// are guarded by one process-wide mutex; each end of a request is announced
// on one condition variable, which GetOverlappedResult(wait) sleeps on.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/posix/posix_internal.h"
#include "plovix_driver/device_nodes.h"
#include "plovix_driver/wire.h"

namespace quarnel::platform {

namespace {

std::uint64_t Pack(std::uint32_t status, std::uint32_t count) {
  return (static_cast<std::uint64_t>(status) << 32) | count;
}
std::uint32_t StatusOf(const Overlapped& overlapped) {
  return static_cast<std::uint32_t>(overlapped.internal >> 32);
}
std::uint32_t CountOf(const Overlapped& overlapped) {
  return static_cast<std::uint32_t>(overlapped.internal);
}

struct PendingRequest {
  Overlapped* overlapped;
  void* out;
  std::uint32_t outLength;
};

struct Connection {
  int fd = -1;
  std::mutex sendMutex;    // one request on the wire at a time; guards fd
  std::mutex readerMutex;  // guards reader and closing
  std::thread reader;
  bool closing = false;     // CloseHandle joins the reader; else it detaches itself
  bool readerDone = false;  // the reader has seen the end of the connection
  std::condition_variable readerEnded;
  // Guarded by IoState::mutex.
  std::unordered_map<std::uint32_t, PendingRequest> pending;
  std::deque<std::vector<std::uint8_t>> answers;  // pipe answers no read has taken
  std::deque<PendingRequest> pipeReads;           // reads waiting for an answer, oldest first
  bool dead = false;
  std::uint32_t deathStatus = kErrorSuccess;
  std::uint32_t nextId = 1;
};

struct IoState {
  std::mutex mutex;
  std::condition_variable ended;
  std::unordered_map<Handle, std::shared_ptr<Connection>> handles;
  Handle nextHandle = 0x100;
};

// Never destroyed: reader and trigger threads may run while the process exits.
IoState& Io() {
  static IoState* const io = new IoState;
  return *io;
}

std::shared_ptr<Connection> FindConnection(Handle handle) {
  IoState& io = Io();
  std::lock_guard<std::mutex> lock(io.mutex);
  const auto it = io.handles.find(handle);
  return it == io.handles.end() ? nullptr : it->second;
}

// Ends one request: its outcome into the record, then its event. Caller
// holds the I/O mutex.
void EndRequest(IoState& io, const PendingRequest& request, std::uint32_t status,
                std::uint32_t count) {
  request.overlapped->internal = Pack(status, count);
  SetEvent(request.overlapped->event);
  io.ended.notify_all();
}

// Marks the connection dead and ends everything still pending on it.
void KillConnection(IoState& io, Connection& connection, std::uint32_t status) {
  if (!connection.dead) {
    connection.dead = true;
    connection.deathStatus = status;
  }
  for (const auto& [id, request] : connection.pending) {
    EndRequest(io, request, connection.deathStatus, 0);
  }
  connection.pending.clear();
  for (const PendingRequest& request : connection.pipeReads) {
    EndRequest(io, request, connection.deathStatus, 0);
  }
  connection.pipeReads.clear();
  connection.answers.clear();
}

// Copies one pipe answer into a read's buffer, cut to the read's length;
// returns the count. Caller holds the I/O mutex.
std::uint32_t FillRead(const PendingRequest& read, const std::vector<std::uint8_t>& answer) {
  const auto count =
      static_cast<std::uint32_t>(std::min<std::size_t>(read.outLength, answer.size()));
  if (count > 0) std::memcpy(read.out, answer.data(), count);
  return count;
}

// The reader's side of the socket: takes whatever has arrived in one call,
// so several small messages cost one system call; large payloads go
// straight into their destination. The reader sleeps in the call: watching
// the socket before sleeping measured slower on a loaded machine, where the
// watcher takes the processor that the driver side needs.
class InputBuffer {
 public:
  explicit InputBuffer(int fd) : fd_(fd), data_(kSize) {}

  bool Take(void* out, std::size_t length) {
    auto* p = static_cast<std::uint8_t*>(out);
    while (length > 0) {
      if (begin_ == end_) {
        if (length >= kSize) return wire::RecvAll(fd_, p, length);
        if (!Refill()) return false;
      }
      const std::size_t n = std::min(length, end_ - begin_);
      std::memcpy(p, data_.data() + begin_, n);
      begin_ += n;
      p += n;
      length -= n;
    }
    return true;
  }

 private:
  static constexpr std::size_t kSize = 64 * 1024;

  bool Refill() {
    begin_ = end_ = 0;
    for (;;) {
      const ssize_t n = ::recv(fd_, data_.data(), kSize, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      end_ = static_cast<std::size_t>(n);
      return true;
    }
  }

  int fd_;
  std::vector<std::uint8_t> data_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// A pipe answer: to the oldest waiting read, else into the queue.
void DeliverAnswer(IoState& io, Connection& connection, std::vector<std::uint8_t>* answer) {
  std::lock_guard<std::mutex> lock(io.mutex);
  if (connection.dead) return;
  if (connection.pipeReads.empty()) {
    connection.answers.push_back(std::move(*answer));
    answer->clear();
    return;
  }
  const PendingRequest read = connection.pipeReads.front();
  connection.pipeReads.pop_front();
  EndRequest(io, read, kErrorSuccess, FillRead(read, *answer));
}

void ReaderLoop(std::shared_ptr<Connection> connection) {
  IoState& io = Io();
  InputBuffer input(connection->fd);
  std::vector<std::uint8_t> payload;
  for (;;) {
    wire::Reply reply{};
    if (!input.Take(&reply, sizeof(reply))) break;
    if ((reply.type != wire::kComplete && reply.type != wire::kAnswer) ||
        reply.length > wire::kMaxPayload) {
      break;
    }
    payload.resize(reply.length);
    if (reply.length > 0 && !input.Take(payload.data(), reply.length)) break;
    if (reply.type == wire::kAnswer) {
      DeliverAnswer(io, *connection, &payload);
      continue;
    }
    std::lock_guard<std::mutex> lock(io.mutex);
    const auto it = connection->pending.find(reply.id);
    if (it == connection->pending.end()) continue;  // ended here already (closed)
    const PendingRequest request = it->second;
    connection->pending.erase(it);
    std::uint32_t count = reply.count;
    if (request.out != nullptr) {
      const std::uint32_t copied = std::min(reply.length, request.outLength);
      if (copied > 0) std::memcpy(request.out, payload.data(), copied);
      count = std::min(count, copied);
    }
    EndRequest(io, request, reply.status, count);
  }
  {
    std::lock_guard<std::mutex> lock(io.mutex);
    KillConnection(io, *connection, kErrorDeviceNotConnected);
  }
  // A reader that ends before its handle is closed (the adapter went away)
  // lets go of itself, so no thread is left for CloseHandle to reap.
  std::lock_guard<std::mutex> lock(connection->readerMutex);
  connection->readerDone = true;
  connection->readerEnded.notify_all();
  if (!connection->closing) connection->reader.detach();
}

// Starts one request on the handle. Returns false with kErrorIoPending once
// the request is on its way, or with the reason it never started.
bool Submit(Handle handle, std::uint32_t type, std::uint32_t code, const void* in,
            std::uint32_t inLength, void* out, std::uint32_t outLength, Overlapped* overlapped) {
  const auto connection = FindConnection(handle);
  if (!connection) {
    posix::SetLastError(kErrorInvalidHandle);
    return false;
  }
  if (overlapped == nullptr || (inLength > 0 && in == nullptr) ||
      (outLength > 0 && out == nullptr) || inLength > wire::kMaxPayload ||
      outLength > wire::kMaxPayload) {
    posix::SetLastError(kErrorInvalidParameter);
    return false;
  }
  IoState& io = Io();
  ResetEvent(overlapped->event);
  std::uint32_t id = 0;
  {
    std::lock_guard<std::mutex> lock(io.mutex);
    if (connection->dead) {
      overlapped->internal = Pack(connection->deathStatus, 0);
      posix::SetLastError(connection->deathStatus);
      return false;
    }
    id = connection->nextId++;
    if (id == 0) id = connection->nextId++;
    connection->pending.emplace(id, PendingRequest{overlapped, out, outLength});
    overlapped->internal = Pack(kErrorIoPending, 0);
  }
  const wire::Request request{type, id, code, inLength, outLength};
  bool sent = false;
  {
    std::lock_guard<std::mutex> lock(connection->sendMutex);
    sent = connection->fd >= 0 &&
           wire::SendWithPayload(connection->fd, &request, sizeof(request), in, inLength);
  }
  if (!sent) {
    std::lock_guard<std::mutex> lock(io.mutex);
    if (connection->pending.erase(id) > 0) {
      overlapped->internal = Pack(kErrorDeviceNotConnected, 0);
      posix::SetLastError(kErrorDeviceNotConnected);
      return false;
    }
    // Already ended by the connection's end; it reports its own outcome.
  }
  posix::SetLastError(kErrorIoPending);
  return false;
}

// The directory entry that names `path`; interface paths compare without
// regard to letter case, as the system compares them. Dot-files never match.
std::string FindNode(int dirFd, const char* path) {
  const int scanFd = ::dup(dirFd);
  if (scanFd < 0) return {};
  DIR* dir = ::fdopendir(scanFd);
  if (dir == nullptr) {
    ::close(scanFd);
    return {};
  }
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.' && ::strcasecmp(entry->d_name, path) == 0) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Connects to the node and asks the driver for the exclusive open.
int OpenNode(const char* path, std::uint32_t* error) {
  *error = kErrorFileNotFound;
  const char* directory = DeviceDirectory();
  if (directory == nullptr || path == nullptr || path[0] == '\0' ||
      std::strchr(path, '/') != nullptr) {
    return -1;
  }
  const int dirFd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return -1;
  const std::string name = FindNode(dirFd, path);
  sockaddr_un address{};
  socklen_t addressLength = 0;
  int fd = -1;
  if (!name.empty() && posix::NodeAddress(dirFd, name, &address, &addressLength)) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), addressLength) != 0) {
      *error = posix::TranslateErrno(errno);
      if (*error != kErrorAccessDenied) *error = kErrorFileNotFound;
      ::close(fd);
      fd = -1;
    }
  }
  ::close(dirFd);
  if (fd < 0) return -1;

  // The handshake is bounded, so a hung driver cannot hold the caller.
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  const wire::Request open{wire::kOpen, 0, 0, 0, 0};
  wire::Reply reply{};
  if (!wire::SendAll(fd, &open, sizeof(open)) || !wire::RecvAll(fd, &reply, sizeof(reply)) ||
      reply.type != wire::kOpened) {
    *error = kErrorFileNotFound;
    ::close(fd);
    return -1;
  }
  if (reply.status != kErrorSuccess) {
    *error = reply.status;
    ::close(fd);
    return -1;
  }
  limit = timeval{0, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  *error = kErrorSuccess;
  return fd;
}

}  // namespace

Handle CreateFile(const char* path) {
  std::uint32_t error = kErrorSuccess;
  const int fd = OpenNode(path, &error);
  if (fd < 0) {
    posix::SetLastError(error);
    return kInvalidHandle;
  }
  auto connection = std::make_shared<Connection>();
  connection->fd = fd;
  IoState& io = Io();
  {
    std::lock_guard<std::mutex> readerLock(connection->readerMutex);
    try {
      connection->reader = std::thread(ReaderLoop, connection);
    } catch (const std::system_error&) {
      ::close(fd);
      posix::SetLastError(kErrorNotEnoughMemory);
      return kInvalidHandle;
    }
  }
  std::lock_guard<std::mutex> lock(io.mutex);
  Handle handle = io.nextHandle++;
  while (handle == kInvalidHandle || handle == 0 || io.handles.count(handle) > 0) {
    handle = io.nextHandle++;
  }
  io.handles.emplace(handle, connection);
  return handle;
}

// How long CloseHandle waits for the driver to confirm the close.
constexpr auto kCloseWait = std::chrono::seconds(2);

bool CloseHandle(Handle handle) {
  IoState& io = Io();
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard<std::mutex> lock(io.mutex);
    const auto it = io.handles.find(handle);
    if (it == io.handles.end()) {
      posix::SetLastError(kErrorInvalidHandle);
      return false;
    }
    connection = it->second;
    io.handles.erase(it);
    KillConnection(io, *connection, kErrorOperationAborted);
  }
  // Half-close first: the driver lets go of the exclusive open and then ends
  // its side, so the adapter can be opened again as soon as this returns. A
  // driver that does not answer is cut off after a bounded wait.
  std::thread reader;
  {
    std::unique_lock<std::mutex> lock(connection->readerMutex);
    connection->closing = true;
    ::shutdown(connection->fd, SHUT_WR);
    if (!connection->readerEnded.wait_for(lock, kCloseWait,
                                          [&] { return connection->readerDone; })) {
      ::shutdown(connection->fd, SHUT_RDWR);
    }
    reader = std::move(connection->reader);
  }
  if (reader.joinable()) reader.join();
  std::lock_guard<std::mutex> lock(connection->sendMutex);
  ::close(connection->fd);
  connection->fd = -1;
  return true;
}

bool DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inLength,
                     void* out, std::uint32_t outLength, Overlapped* overlapped) {
  return Submit(handle, wire::kIoctl, code, in, inLength, out, outLength, overlapped);
}

namespace {

// Checks a pipe read's arguments and resets its event. Null (LastError set)
// when it cannot start.
std::shared_ptr<Connection> StartPipeRead(Handle handle, const void* buffer, std::uint32_t length,
                                          Overlapped* overlapped) {
  auto connection = FindConnection(handle);
  if (!connection) {
    posix::SetLastError(kErrorInvalidHandle);
    return nullptr;
  }
  if (overlapped == nullptr || (length > 0 && buffer == nullptr) || length > wire::kMaxPayload) {
    posix::SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  ResetEvent(overlapped->event);
  return connection;
}

bool FailedAtOnce(Overlapped* overlapped, std::uint32_t error) {
  overlapped->internal = Pack(error, 0);
  posix::SetLastError(error);
  return false;
}

}  // namespace

bool WriteFile(Handle handle, const void* data, std::uint32_t length, Overlapped* overlapped) {
  return Submit(handle, wire::kWrite, 0, data, length, nullptr, 0, overlapped);
}

// A read reports pending like every request of the POSIX driver, so its
// caller takes one path whatever the timing; with an answer queued it has
// ended before it returns and its event is set.
bool ReadFile(Handle handle, void* buffer, std::uint32_t length, std::uint32_t* count,
              Overlapped* overlapped) {
  if (count != nullptr) *count = 0;
  const auto connection = StartPipeRead(handle, buffer, length, overlapped);
  if (!connection) return false;
  const PendingRequest read{overlapped, buffer, length};
  IoState& io = Io();
  std::lock_guard<std::mutex> lock(io.mutex);
  if (connection->dead) return FailedAtOnce(overlapped, connection->deathStatus);
  if (connection->answers.empty()) {
    connection->pipeReads.push_back(read);
    overlapped->internal = Pack(kErrorIoPending, 0);
  } else {
    EndRequest(io, read, kErrorSuccess, FillRead(read, connection->answers.front()));
    connection->answers.pop_front();
  }
  posix::SetLastError(kErrorIoPending);
  return false;
}

bool FlushPipe(Handle handle) {
  const auto connection = FindConnection(handle);
  if (!connection) {
    posix::SetLastError(kErrorInvalidHandle);
    return false;
  }
  std::lock_guard<std::mutex> lock(Io().mutex);
  connection->answers.clear();
  return true;
}

bool GetOverlappedResult(Handle, Overlapped* overlapped, std::uint32_t* count, bool wait) {
  if (overlapped == nullptr) {
    posix::SetLastError(kErrorInvalidParameter);
    return false;
  }
  IoState& io = Io();
  std::unique_lock<std::mutex> lock(io.mutex);
  if (wait) {
    io.ended.wait(lock, [&] { return StatusOf(*overlapped) != kErrorIoPending; });
  }
  const std::uint32_t status = StatusOf(*overlapped);
  if (count != nullptr) *count = status == kErrorIoPending ? 0 : CountOf(*overlapped);
  if (status != kErrorSuccess) {
    posix::SetLastError(status);
    return false;
  }
  return true;
}

bool CancelIoEx(Handle handle, Overlapped* overlapped) {
  const auto connection = FindConnection(handle);
  if (!connection) {
    posix::SetLastError(kErrorInvalidHandle);
    return false;
  }
  std::vector<std::uint32_t> ids;
  bool endedHere = false;
  {
    IoState& io = Io();
    std::lock_guard<std::mutex> lock(io.mutex);
    for (const auto& [id, request] : connection->pending) {
      if (overlapped == nullptr || request.overlapped == overlapped) ids.push_back(id);
    }
    // Waiting pipe reads live here only; they end at once.
    auto& reads = connection->pipeReads;
    for (auto it = reads.begin(); it != reads.end();) {
      if (overlapped == nullptr || it->overlapped == overlapped) {
        EndRequest(io, *it, kErrorOperationAborted, 0);
        it = reads.erase(it);
        endedHere = true;
      } else {
        ++it;
      }
    }
  }
  if (ids.empty()) {
    if (endedHere) return true;
    posix::SetLastError(kErrorNotFound);
    return false;
  }
  std::lock_guard<std::mutex> lock(connection->sendMutex);
  for (const std::uint32_t id : ids) {
    const wire::Request cancel{wire::kCancel, id, 0, 0, 0};
    if (connection->fd < 0 || !wire::SendAll(connection->fd, &cancel, sizeof(cancel))) break;
  }
  return true;
}

}  // namespace quarnel::platform
