// Device handles: one connection to the adapter's driver stand-in per open
// handle (wire in plovix_driver/wire.h). No thread of its own reads the
// connection: the thread that waits for one of the handle's requests to end
// (WaitForSingleObject on its event, or GetOverlappedResult with wait) takes
// the connection's read turn while no other thread holds it, reads the
// driver's replies itself, and ends every request they complete, its own and
// others'. When its own request has ended, or its wait has run out, it gives
// the turn back and wakes the other waiters, one of which takes it next. A
// request whose end nobody waits for ends when some thread next reads.
//
// The data pipe's answers are buffered on this side of the wire, as a
// driver buffers them in the host: the driver pushes every answer as soon as
// it exists, right behind the completion of the write that caused it. A pipe
// read takes the oldest queued answer at once, or waits in line for the next
// one; cancelling or closing ends a waiting read here, and an answer that
// comes later stays queued. A flush drops the queued answers and every
// answer that had reached the socket by then. An exchange thus costs one
// round trip: the write's, read by the thread that waits for it. A large
// answer that is still arriving when a read that can hold it waits goes
// straight into that read's buffer; before anything else ends that read,
// the answer is taken back into a buffer of the connection's own.
//
// A request's state lives in its Overlapped record: `internal` holds the
// status in the high word (kErrorIoPending while it runs) and the byte count
// in the low word. All pending tables, answer queues, read turns and every
// `internal` are guarded by one process-wide mutex; each end of a request and
// each return of a read turn is announced on one condition variable.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/posix/posix_internal.h"
#include "platform/posix/reply_stream.h"
#include "plovix_driver/device_nodes.h"
#include "plovix_driver/wire.h"

namespace quarnel::platform {

namespace wire = plovix_driver::wire;

namespace {

using Clock = std::chrono::steady_clock;
using posix::ReplyStream;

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

// A request on the wire under its id. A connection has few at once (an
// exchange and a trigger wait), so the table is a short list.
struct IdentifiedRequest {
  std::uint32_t id;
  PendingRequest request;
};

struct Connection {
  int fd = -1;           // closed by CloseHandle once no thread reads it
  int wakeFd = -1;       // an eventfd that wakes the thread holding the read turn
  std::mutex sendMutex;  // one request on the wire at a time; guards sending on fd
  ReplyStream stream;    // received by the read turn only; parsed under the I/O mutex
  // Guarded by IoState::mutex.
  std::vector<IdentifiedRequest> pending;
  std::deque<std::vector<std::uint8_t>> answers;        // pipe answers no read has taken
  std::vector<std::vector<std::uint8_t>> spareAnswers;  // emptied answer buffers, kept for reuse
  std::deque<PendingRequest> pipeReads;                 // reads waiting for an answer, oldest first
  bool dead = false;
  std::uint32_t deathStatus = plovix_driver::kErrorSuccess;
  std::uint32_t nextId = 1;
  bool reading = false;         // a thread holds the read turn
  int targetHolds = 0;          // threads waiting to end the read that `stream` receives into
  bool ended = false;           // the stream has ended or broke the wire: nobody reads again
  std::uint64_t received = 0;   // stream bytes the read turns have taken so far
  std::uint64_t flushedTo = 0;  // pipe answers that began before this offset are dropped
};

struct IoState {
  std::mutex mutex;
  std::condition_variable changed;  // a request ended, or a read turn was given back
  std::unordered_map<Handle, std::shared_ptr<Connection>> handles;
  // Each event that a pending request will signal: the request's
  // connection, how many requests will signal it, and a number that changes
  // whenever one of them starts.
  struct Watch {
    Event event;
    std::shared_ptr<Connection> connection;
    int requests = 0;
    std::uint64_t serial = 0;
  };
  std::vector<Watch> requestEvents;  // as few as the requests pending
  std::uint64_t nextSerial = 1;
  Handle nextHandle = 0x100;
};

// Never destroyed: trigger threads may run while the process exits.
IoState& Io() {
  static IoState* const io = new IoState;
  return *io;
}

// The connection of an open handle; null, with LastError()
// kErrorInvalidHandle, for a value that is no open handle. Caller holds the
// I/O mutex.
std::shared_ptr<Connection> OpenConnection(IoState& io, Handle handle) {
  const auto it = io.handles.find(handle);
  if (it != io.handles.end()) return it->second;
  posix::SetLastError(plovix_driver::kErrorInvalidHandle);
  return nullptr;
}

// The watch of `event`, or null. Caller holds the I/O mutex.
IoState::Watch* FindWatch(IoState& io, Event event) {
  for (IoState::Watch& watch : io.requestEvents) {
    if (watch.event == event) return &watch;
  }
  return nullptr;
}

// Records that a request of `connection` will signal `event`. Caller holds
// the I/O mutex.
void WatchEvent(IoState& io, const std::shared_ptr<Connection>& connection, Event event) {
  IoState::Watch* watch = FindWatch(io, event);
  if (watch == nullptr)
    watch = &io.requestEvents.emplace_back(IoState::Watch{event, nullptr, 0, 0});
  watch->connection = connection;
  ++watch->requests;
  watch->serial = io.nextSerial++;
}

void UnwatchEvent(IoState& io, Event event) {
  IoState::Watch* watch = FindWatch(io, event);
  if (watch == nullptr || --watch->requests > 0) return;
  *watch = std::move(io.requestEvents.back());
  io.requestEvents.pop_back();
}

// The pending request of `id`, taken off the table; false when there is none.
bool TakePending(Connection& connection, std::uint32_t id, PendingRequest* request) {
  auto& pending = connection.pending;
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->id != id) continue;
    *request = it->request;
    *it = pending.back();
    pending.pop_back();
    return true;
  }
  return false;
}

// An answer buffer that was read out, kept for the next answer: a large one
// by the stream, a few small ones here. Caller holds the I/O mutex.
void RecycleAnswer(Connection& connection, std::vector<std::uint8_t> answer) {
  constexpr std::size_t kSpareAnswers = 4;
  if (answer.capacity() >= ReplyStream::kLargePayload) {
    connection.stream.Recycle(std::move(answer));
  } else if (connection.spareAnswers.size() < kSpareAnswers) {
    connection.spareAnswers.push_back(std::move(answer));
  }
}

// Ends one request: its outcome into the record, then its event. Caller
// holds the I/O mutex.
void EndRequest(IoState& io, const PendingRequest& request, std::uint32_t status,
                std::uint32_t count) {
  request.overlapped->internal = Pack(status, count);
  UnwatchEvent(io, request.overlapped->event);
  SetEvent(request.overlapped->event);
  io.changed.notify_all();
}

// Wakes the thread that holds the read turn, so that it sees a request
// that ended without a reply. Caller holds the I/O mutex.
void WakeReader(const Connection& connection) {
  if (!connection.reading || connection.wakeFd < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(connection.wakeFd, &one, sizeof(one));
}

// Marks the connection dead and ends everything still pending on it.
// Caller holds the I/O mutex, and the read turn or released the target.
void KillConnection(IoState& io, Connection& connection, std::uint32_t status) {
  connection.stream.Untarget();
  if (!connection.dead) {
    connection.dead = true;
    connection.deathStatus = status;
  }
  for (const IdentifiedRequest& pending : connection.pending) {
    EndRequest(io, pending.request, connection.deathStatus, 0);
  }
  connection.pending.clear();
  for (const PendingRequest& request : connection.pipeReads) {
    EndRequest(io, request, connection.deathStatus, 0);
  }
  connection.pipeReads.clear();
  connection.answers.clear();
  WakeReader(connection);
}

// Copies `length` bytes of a pipe answer into a read's buffer, cut to the
// read's length; returns the count. Caller holds the I/O mutex.
std::uint32_t FillRead(const PendingRequest& read, const std::uint8_t* answer, std::size_t length) {
  const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(read.outLength, length));
  if (count > 0 && answer != read.out) std::memcpy(read.out, answer, count);
  return count;
}

// A pipe answer: to the oldest waiting read, else into the queue (a large
// one without a copy). Caller holds the I/O mutex and the read turn.
void DeliverAnswer(IoState& io, Connection& connection, const std::uint8_t* answer,
                   std::size_t length) {
  if (connection.pipeReads.empty()) {
    std::vector<std::uint8_t> own = connection.stream.TakeLargePayload();
    if (own.empty()) {
      if (!connection.spareAnswers.empty()) {
        own = std::move(connection.spareAnswers.back());
        connection.spareAnswers.pop_back();
      }
      own.assign(answer, answer + length);
    }
    connection.answers.push_back(std::move(own));
    return;
  }
  const PendingRequest read = connection.pipeReads.front();
  connection.pipeReads.pop_front();
  EndRequest(io, read, plovix_driver::kErrorSuccess, FillRead(read, answer, length));
}

// The end of the stream: nobody reads it again, and whatever is pending
// fails as on removal. Caller holds the I/O mutex.
void EndStream(IoState& io, Connection& connection) {
  connection.ended = true;
  KillConnection(io, connection, plovix_driver::kErrorDeviceNotConnected);
}

// Ends the requests that the replies received so far complete. Caller holds
// the I/O mutex and the connection's read turn.
void DeliverReplies(IoState& io, Connection& connection) {
  connection.received = connection.stream.received();
  wire::Reply reply{};
  const std::uint8_t* payload = nullptr;
  std::uint64_t start = 0;
  bool broken = false;
  while (connection.stream.Next(&reply, &payload, &start, &broken)) {
    if (reply.type == wire::kAnswer) {
      // An answer that had reached this side before a flush is dropped.
      if (!connection.dead && start >= connection.flushedTo) {
        DeliverAnswer(io, connection, payload, reply.length);
      }
      continue;
    }
    if (reply.type != wire::kComplete) {
      broken = true;
      break;
    }
    PendingRequest request{};
    if (!TakePending(connection, reply.id, &request)) continue;  // ended here already (closed)
    std::uint32_t count = reply.count;
    if (request.out != nullptr) {
      const std::uint32_t copied = std::min(reply.length, request.outLength);
      if (copied > 0) std::memcpy(request.out, payload, copied);
      count = std::min(count, copied);
    }
    EndRequest(io, request, reply.status, count);
  }
  if (broken) EndStream(io, connection);
}

// Steers the large answer under way: into the oldest waiting read's buffer
// when that can hold it, back into the stream's own buffer while a thread
// waits to end that read. Caller holds the I/O mutex, and the read turn or
// the turn is free.
void SteerLargeAnswer(IoState& io, Connection& connection) {
  ReplyStream& stream = connection.stream;
  if (connection.targetHolds > 0) {
    if (stream.target() != nullptr) {
      stream.Untarget();
      io.changed.notify_all();
    }
    return;
  }
  std::uint64_t start = 0;
  const wire::Reply* reply = stream.LargePayloadUnderWay(&start);
  if (reply == nullptr || stream.target() != nullptr || reply->type != wire::kAnswer ||
      connection.dead || start < connection.flushedTo || connection.pipeReads.empty() ||
      connection.pipeReads.front().outLength < reply->length) {
    return;
  }
  stream.Target(static_cast<std::uint8_t*>(connection.pipeReads.front().out));
}

// Takes the large answer under way out of a waiting read's buffer before
// that read ends otherwise; waits for the thread holding the read turn to
// let go of it. Caller holds `lock` on the I/O mutex and not the read turn.
void ReleaseTarget(IoState& io, Connection& connection, std::unique_lock<std::mutex>& lock) {
  if (connection.stream.target() == nullptr) return;
  ++connection.targetHolds;
  if (connection.reading) {
    WakeReader(connection);
    io.changed.wait(lock,
                    [&] { return connection.stream.target() == nullptr || !connection.reading; });
  }
  connection.stream.Untarget();
  --connection.targetHolds;
}

// Milliseconds for poll until `deadline`: -1 for none, rounded up so that a
// wait never ends before its deadline.
int PollTimeout(Clock::time_point deadline) {
  if (deadline == Clock::time_point::max()) return -1;
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

Clock::time_point DeadlineAfter(std::uint32_t ms) {
  if (ms == kInfinite) return Clock::time_point::max();
  return Clock::now() + std::chrono::milliseconds(ms);
}

// Holds the connection's read turn until `done()` holds, `deadline` has
// passed or the stream has ended, then gives it back. Caller holds the I/O
// mutex (`lock`) and found the turn free; `done` is tested under it.
template <typename Done>
void ReadUntil(IoState& io, Connection& connection, std::unique_lock<std::mutex>& lock,
               const Done& done, Clock::time_point deadline) {
  connection.reading = true;
  while (!done() && !connection.ended) {
    const int timeout = PollTimeout(deadline);
    lock.unlock();
    pollfd fds[2] = {{connection.fd, POLLIN, 0}, {connection.wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    ReplyStream::Fill fill = ReplyStream::Fill::kNothing;
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      fill = connection.stream.Receive(connection.fd);
    }
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(connection.wakeFd, &count, sizeof(count));
    }
    lock.lock();
    SteerLargeAnswer(io, connection);
    // More of a long reply may have come while the first part was taken.
    while (fill == ReplyStream::Fill::kData) {
      DeliverReplies(io, connection);
      SteerLargeAnswer(io, connection);
      if (done() || connection.ended) break;
      lock.unlock();
      fill = connection.stream.Receive(connection.fd);
      lock.lock();
      SteerLargeAnswer(io, connection);
    }
    if (fill == ReplyStream::Fill::kEnd) EndStream(io, connection);
    if (ready == 0 && timeout == 0) break;
    if (ready == 0 && Clock::now() >= deadline) break;
  }
  connection.reading = false;
  io.changed.notify_all();
}

// Waits until `done()` holds or `deadline` passes, reading `connection`
// (which may be null) whenever its read turn is free. True when `done()`
// held. Caller holds the I/O mutex (`lock`).
template <typename Done>
bool AwaitEnd(IoState& io, const std::shared_ptr<Connection>& connection,
              std::unique_lock<std::mutex>& lock, const Done& done, Clock::time_point deadline) {
  for (;;) {
    if (done()) return true;
    if (connection && !connection->reading && !connection->ended) {
      ReadUntil(io, *connection, lock, done, deadline);
      if (done()) return true;
      if (Clock::now() >= deadline) return false;
      continue;
    }
    if (deadline == Clock::time_point::max()) {
      io.changed.wait(lock);
    } else if (io.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      return done();
    }
  }
}

// Starts one request on the handle. Returns false with kErrorIoPending once
// the request is on its way, or with the reason it never started.
bool Submit(Handle handle, std::uint32_t type, std::uint32_t code, const void* in,
            std::uint32_t inLength, void* out, std::uint32_t outLength, Overlapped* overlapped) {
  IoState& io = Io();
  std::shared_ptr<Connection> connection;
  std::uint32_t id = 0;
  {
    std::lock_guard<std::mutex> lock(io.mutex);
    connection = OpenConnection(io, handle);
    if (!connection) return false;
    if (overlapped == nullptr || (inLength > 0 && in == nullptr) ||
        (outLength > 0 && out == nullptr) || inLength > wire::kMaxPayload ||
        outLength > wire::kMaxPayload) {
      posix::SetLastError(plovix_driver::kErrorInvalidParameter);
      return false;
    }
    ResetEvent(overlapped->event);
    if (connection->dead) {
      overlapped->internal = Pack(connection->deathStatus, 0);
      posix::SetLastError(connection->deathStatus);
      return false;
    }
    id = connection->nextId++;
    if (id == 0) id = connection->nextId++;
    connection->pending.push_back({id, PendingRequest{overlapped, out, outLength}});
    WatchEvent(io, connection, overlapped->event);
    overlapped->internal = Pack(plovix_driver::kErrorIoPending, 0);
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
    PendingRequest unsent{};
    if (TakePending(*connection, id, &unsent)) {
      UnwatchEvent(io, overlapped->event);
      overlapped->internal = Pack(plovix_driver::kErrorDeviceNotConnected, 0);
      posix::SetLastError(plovix_driver::kErrorDeviceNotConnected);
      return false;
    }
    // Already ended by the connection's end; it reports its own outcome.
  }
  posix::SetLastError(plovix_driver::kErrorIoPending);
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
  *error = plovix_driver::kErrorFileNotFound;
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
  if (!name.empty() && plovix_driver::NodeAddress(dirFd, name, &address, &addressLength)) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), addressLength) != 0) {
      *error = posix::TranslateErrno(errno);
      if (*error != plovix_driver::kErrorAccessDenied) *error = plovix_driver::kErrorFileNotFound;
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
    *error = plovix_driver::kErrorFileNotFound;
    ::close(fd);
    return -1;
  }
  if (reply.status != plovix_driver::kErrorSuccess) {
    *error = reply.status;
    ::close(fd);
    return -1;
  }
  limit = timeval{0, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  *error = plovix_driver::kErrorSuccess;
  return fd;
}

}  // namespace

Handle CreateFile(const char* path) {
  std::uint32_t error = plovix_driver::kErrorSuccess;
  const int fd = OpenNode(path, &error);
  if (fd < 0) {
    posix::SetLastError(error);
    return kInvalidHandle;
  }
  const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) {
    ::close(fd);
    posix::SetLastError(plovix_driver::kErrorNotEnoughMemory);
    return kInvalidHandle;
  }
  auto connection = std::make_shared<Connection>();
  connection->fd = fd;
  connection->wakeFd = wakeFd;
  IoState& io = Io();
  std::lock_guard<std::mutex> lock(io.mutex);
  Handle handle = io.nextHandle++;
  while (handle == kInvalidHandle || handle == 0 || io.handles.count(handle) > 0) {
    handle = io.nextHandle++;
  }
  io.handles.emplace(handle, std::move(connection));
  return handle;
}

// How long CloseHandle waits for the driver to confirm the close.
constexpr auto kCloseWait = std::chrono::seconds(2);

bool CloseHandle(Handle handle) {
  IoState& io = Io();
  std::unique_lock<std::mutex> lock(io.mutex);
  const std::shared_ptr<Connection> connection = OpenConnection(io, handle);
  if (!connection) return false;
  io.handles.erase(handle);
  ReleaseTarget(io, *connection, lock);
  KillConnection(io, *connection, plovix_driver::kErrorOperationAborted);
  // Half-close first: the driver lets go of the exclusive open and then ends
  // its side, so the adapter can be opened again as soon as this returns.
  // The end of the stream is read here (or by a thread that still reads); a
  // driver that does not answer is cut off after a bounded wait.
  ::shutdown(connection->fd, SHUT_WR);
  const auto streamEnded = [&] { return connection->ended; };
  if (!AwaitEnd(io, connection, lock, streamEnded, Clock::now() + kCloseWait)) {
    ::shutdown(connection->fd, SHUT_RDWR);
    connection->ended = true;
    WakeReader(*connection);
  }
  io.changed.wait(lock, [&] { return !connection->reading; });
  ::close(connection->wakeFd);
  connection->wakeFd = -1;
  lock.unlock();
  std::lock_guard<std::mutex> sendLock(connection->sendMutex);
  ::close(connection->fd);
  connection->fd = -1;
  return true;
}

bool DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inLength,
                     void* out, std::uint32_t outLength, Overlapped* overlapped) {
  return Submit(handle, wire::kIoctl, code, in, inLength, out, outLength, overlapped);
}

bool WriteFile(Handle handle, const void* data, std::uint32_t length, Overlapped* overlapped) {
  return Submit(handle, wire::kWrite, 0, data, length, nullptr, 0, overlapped);
}

// A read reports pending like every request of the POSIX driver, so its
// caller takes one path whatever the timing; with an answer queued it has
// ended before it returns and its event is set.
bool ReadFile(Handle handle, void* buffer, std::uint32_t length, std::uint32_t* count,
              Overlapped* overlapped) {
  if (count != nullptr) *count = 0;
  IoState& io = Io();
  std::lock_guard<std::mutex> lock(io.mutex);
  const std::shared_ptr<Connection> connection = OpenConnection(io, handle);
  if (!connection) return false;
  if (overlapped == nullptr || (length > 0 && buffer == nullptr) || length > wire::kMaxPayload) {
    posix::SetLastError(plovix_driver::kErrorInvalidParameter);
    return false;
  }
  ResetEvent(overlapped->event);
  const PendingRequest read{overlapped, buffer, length};
  if (connection->dead) {
    overlapped->internal = Pack(connection->deathStatus, 0);
    posix::SetLastError(connection->deathStatus);
    return false;
  }
  if (connection->answers.empty()) {
    connection->pipeReads.push_back(read);
    WatchEvent(io, connection, overlapped->event);
    overlapped->internal = Pack(plovix_driver::kErrorIoPending, 0);
    if (!connection->reading) SteerLargeAnswer(io, *connection);
  } else {
    const std::vector<std::uint8_t>& answer = connection->answers.front();
    WatchEvent(io, connection, overlapped->event);
    EndRequest(io, read, plovix_driver::kErrorSuccess,
               FillRead(read, answer.data(), answer.size()));
    RecycleAnswer(*connection, std::move(connection->answers.front()));
    connection->answers.pop_front();
  }
  posix::SetLastError(plovix_driver::kErrorIoPending);
  return false;
}

bool FlushPipe(Handle handle) {
  IoState& io = Io();
  std::lock_guard<std::mutex> lock(io.mutex);
  const std::shared_ptr<Connection> connection = OpenConnection(io, handle);
  if (!connection) return false;
  // Whatever the socket holds now came before this call: answers among it
  // are dropped when they are read.
  int waiting = 0;
  if (!connection->ended && ::ioctl(connection->fd, FIONREAD, &waiting) != 0) waiting = 0;
  connection->flushedTo = connection->received + static_cast<std::uint64_t>(waiting);
  connection->answers.clear();
  return true;
}

bool GetOverlappedResult(Handle handle, Overlapped* overlapped, std::uint32_t* count, bool wait) {
  if (overlapped == nullptr) {
    posix::SetLastError(plovix_driver::kErrorInvalidParameter);
    return false;
  }
  IoState& io = Io();
  std::unique_lock<std::mutex> lock(io.mutex);
  if (wait) {
    const auto it = io.handles.find(handle);
    const auto connection = it == io.handles.end() ? nullptr : it->second;
    AwaitEnd(
        io, connection, lock,
        [&] { return StatusOf(*overlapped) != plovix_driver::kErrorIoPending; },
        Clock::time_point::max());
  }
  const std::uint32_t status = StatusOf(*overlapped);
  if (count != nullptr)
    *count = status == plovix_driver::kErrorIoPending ? 0 : CountOf(*overlapped);
  if (status != plovix_driver::kErrorSuccess) {
    posix::SetLastError(status);
    return false;
  }
  return true;
}

bool CancelIoEx(Handle handle, Overlapped* overlapped) {
  std::shared_ptr<Connection> connection;
  std::vector<std::uint32_t> ids;
  bool endedHere = false;
  {
    IoState& io = Io();
    std::unique_lock<std::mutex> lock(io.mutex);
    connection = OpenConnection(io, handle);
    if (!connection) return false;
    auto& reads = connection->pipeReads;
    if (!reads.empty() && (overlapped == nullptr || reads.front().overlapped == overlapped)) {
      ReleaseTarget(io, *connection, lock);
    }
    for (const IdentifiedRequest& pending : connection->pending) {
      if (overlapped == nullptr || pending.request.overlapped == overlapped) {
        ids.push_back(pending.id);
      }
    }
    // Waiting pipe reads live here only; they end at once.
    for (auto it = reads.begin(); it != reads.end();) {
      if (overlapped == nullptr || it->overlapped == overlapped) {
        EndRequest(io, *it, plovix_driver::kErrorOperationAborted, 0);
        it = reads.erase(it);
        endedHere = true;
      } else {
        ++it;
      }
    }
    if (endedHere) WakeReader(*connection);
  }
  if (ids.empty()) {
    if (endedHere) return true;
    posix::SetLastError(plovix_driver::kErrorNotFound);
    return false;
  }
  std::lock_guard<std::mutex> lock(connection->sendMutex);
  for (const std::uint32_t id : ids) {
    const wire::Request cancel{wire::kCancel, id, 0, 0, 0};
    if (connection->fd < 0 || !wire::SendAll(connection->fd, &cancel, sizeof(cancel))) break;
  }
  return true;
}

namespace posix {

bool WaitForRequestEvent(Event event, std::uint32_t ms, std::uint32_t* result) {
  IoState& io = Io();
  std::unique_lock<std::mutex> lock(io.mutex);
  const IoState::Watch* watch = FindWatch(io, event);
  if (watch == nullptr) return false;
  const std::shared_ptr<Connection> connection = watch->connection;
  const std::uint64_t serial = watch->serial;
  // Signalled once the requests that will signal it have ended, or once one
  // of them ended and a new one started on the same event.
  const auto ended = [&io, event, serial] {
    const IoState::Watch* now = FindWatch(io, event);
    return now == nullptr || now->serial != serial;
  };
  const bool signalled = AwaitEnd(io, connection, lock, ended, DeadlineAfter(ms));
  *result = signalled ? kWaitObject0 : kWaitTimeout;
  return true;
}

}  // namespace posix

}  // namespace quarnel::platform
