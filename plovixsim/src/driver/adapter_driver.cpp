#include "driver/adapter_driver.h"

#include <quarnel.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "driver/request_reader.h"
#include "plovix_driver/driver_interface.h"
#include "plovix_driver/status.h"
#include "plovix_driver/wire.h"

namespace plovixsim::driver {

namespace wire = plovix_driver::wire;

// Shared by its thread, the connection list, the owner and the pending requests, so it outlives
// whichever lets go first. sendMutex keeps messages whole on the socket and also guards closing
// it; an fd of -1 tells a late sender that the socket is gone.
struct AdapterDriver::Connection {
  int fd = -1;
  std::mutex sendMutex;
  std::thread thread;
  std::atomic<bool> finished{false};
};

AdapterDriver::AdapterDriver(std::string serial, bool upgrade, std::function<void()> requestRemoval)
    : serial_(std::move(serial)),
      requestRemoval_(std::move(requestRemoval)),
      firmware_(upgrade ? WORK_MODE_UPGRADE : WORK_MODE_NORMAL) {
  firmware_.SetEventSink([this](std::uint32_t trigEvent) { DeliverEvent(trigEvent); });
}

AdapterDriver::~AdapterDriver() {
  // The sink captures this, so it is taken out before the state it would touch is torn down.
  firmware_.SetEventSink(nullptr);
  Remove();
}

void AdapterDriver::Serve(int fd) {
  auto connection = std::make_shared<Connection>();
  connection->fd = fd;
  std::lock_guard<std::mutex> lock(mutex_);
  // Ended connections keep their thread and descriptor until the next Serve or Remove collects
  // them.
  Reap();
  if (removed_) {
    ::close(fd);
    return;
  }
  // The thread may start reading at once, but its Open waits for mutex_, so the connection is in
  // connections_ before it can become the owner.
  connection->thread = std::thread(&AdapterDriver::ConnectionLoop, this, connection);
  connections_.push_back(std::move(connection));
}

// Joins the threads of connections that ended on their own. Caller holds mutex_.
void AdapterDriver::Reap() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    // finished is the last thing a connection thread sets, after its final use of mutex_, so
    // joining it while holding mutex_ cannot deadlock.
    if ((*it)->finished) {
      (*it)->thread.join();
      {
        std::lock_guard<std::mutex> sendLock((*it)->sendMutex);
        ::close((*it)->fd);
        (*it)->fd = -1;
      }
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void AdapterDriver::Remove() {
  std::vector<std::shared_ptr<Connection>> connections;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    removed_ = true;
    for (auto* list : {&controlReads_, &triggerWaits_}) {
      for (const Pending& pending : *list) {
        Complete(*pending.connection, pending.id, plovix_driver::kErrorDeviceNotConnected, 0,
                 nullptr, 0);
      }
      list->clear();
    }
    owner_.reset();
    connections.swap(connections_);
    for (const auto& connection : connections) ::shutdown(connection->fd, SHUT_RDWR);
  }
  scheduler_.Stop();
  for (const auto& connection : connections) {
    if (connection->thread.get_id() == std::this_thread::get_id()) {
      // Removal from a connection's own thread (kRemove goes through another
      // thread, so this is a safety net): it ends on its own once this returns.
      connection->thread.detach();
      continue;
    }
    connection->thread.join();
    std::lock_guard<std::mutex> lock(connection->sendMutex);
    ::close(connection->fd);
    connection->fd = -1;
  }
}

bool AdapterDriver::IsOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return owner_ != nullptr;
}

std::size_t AdapterDriver::PendingTriggerWaits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return triggerWaits_.size();
}

std::vector<FrameRecord> AdapterDriver::Frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy, so the caller can walk the frames while new ones are being recorded.
  return std::vector<FrameRecord>(frames_.begin(), frames_.end());
}

void AdapterDriver::ClearFrames() {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.clear();
  // Must go to zero together with frames_, or Process would evict against bytes that are no longer
  // held.
  frameBytes_ = 0;
}

void AdapterDriver::InjectFault(std::uint8_t module, FaultKind kind, int count,
                                std::uint32_t delayMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.Arm(module, kind, count, delayMs);
}

void AdapterDriver::SetHook(FrameHook hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  hook_ = std::move(hook);
}

void AdapterDriver::Complete(Connection& connection, std::uint32_t id, std::uint32_t status,
                             std::uint32_t count, const std::uint8_t* data, std::uint32_t length) {
  // count is the number reported to the host and length the payload that follows. A completed
  // write reports its size as count with a length of 0.
  const wire::Reply reply{wire::kComplete, id, status, count, length};
  std::lock_guard<std::mutex> lock(connection.sendMutex);
  if (connection.fd < 0) return;
  wire::SendWithPayload(connection.fd, &reply, sizeof(reply), data, length);
}

void AdapterDriver::Push(Connection& connection, const Bytes& answer) {
  const auto length = static_cast<std::uint32_t>(answer.size());
  const wire::Reply reply{wire::kAnswer, 0, plovix_driver::kErrorSuccess, length, length};
  std::lock_guard<std::mutex> lock(connection.sendMutex);
  if (connection.fd < 0) return;
  wire::SendWithPayload(connection.fd, &reply, sizeof(reply), answer.data(), length);
}

// The write's completion with its answer right behind, in one message: the
// host sees a small answer with the completion, and has its read of a large
// one waiting by the time the bulk of it arrives.
void AdapterDriver::CompleteAndPush(Connection& connection, std::uint32_t id, std::uint32_t written,
                                    const Bytes& answer) {
  const auto length = static_cast<std::uint32_t>(answer.size());
  const wire::Reply complete{wire::kComplete, id, plovix_driver::kErrorSuccess, written, 0};
  const wire::Reply pushed{wire::kAnswer, 0, plovix_driver::kErrorSuccess, length, length};
  iovec parts[3] = {{const_cast<wire::Reply*>(&complete), sizeof(complete)},
                    {const_cast<wire::Reply*>(&pushed), sizeof(pushed)},
                    {const_cast<std::uint8_t*>(answer.data()), length}};
  std::lock_guard<std::mutex> lock(connection.sendMutex);
  if (connection.fd < 0) return;
  wire::SendParts(connection.fd, parts, 3);
}

void AdapterDriver::ConnectionLoop(std::shared_ptr<Connection> connection) {
  RequestReader reader(connection->fd);
  wire::Request request{};
  Bytes in;
  // The first message must be an open. Anything else, or a refused open, goes straight to the
  // cleanup below.
  if (reader.Next(&request, &in) && request.type == wire::kOpen && Open(connection)) {
    while (reader.Next(&request, &in)) {
      Dispatch(connection, request.type, request.id, request.code, in, request.outLength);
    }
  }
  // Done before the shutdown, so a host that waits for the end of the stream can open again
  // without finding the adapter still owned.
  Closed(connection);
  // The open is released; ending our side tells the closing host so.
  ::shutdown(connection->fd, SHUT_RDWR);
  connection->finished = true;
}

// The exclusive open: the first connection wins until it closes.
bool AdapterDriver::Open(const std::shared_ptr<Connection>& connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint32_t status = plovix_driver::kErrorSuccess;
  if (removed_) {
    status = plovix_driver::kErrorDeviceNotConnected;
  } else if (owner_ != nullptr) {
    status = plovix_driver::kErrorAccessDenied;
  } else {
    owner_ = connection;
  }
  const wire::Reply reply{wire::kOpened, 0, status, 0, 0};
  {
    std::lock_guard<std::mutex> sendLock(connection->sendMutex);
    if (!wire::SendAll(connection->fd, &reply, sizeof(reply))) return false;
  }
  if (status != plovix_driver::kErrorSuccess) return false;
  // Answers that came while nobody had the adapter open go to the host first.
  for (const Bytes& answer : answers_) Push(*connection, answer);
  answers_.clear();
  return true;
}

// The connection ended: its pending requests go with it, and so does the open.
void AdapterDriver::Closed(const std::shared_ptr<Connection>& connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto* list : {&controlReads_, &triggerWaits_}) {
    // Dropped without a completion, as the connection they would be sent to has ended.
    list->erase(std::remove_if(list->begin(), list->end(),
                               [&](const Pending& p) { return p.connection == connection; }),
                list->end());
  }
  // A connection whose open was refused also comes through here and must not release the open of
  // the real owner.
  if (owner_ == connection) owner_.reset();
}

void AdapterDriver::Dispatch(const std::shared_ptr<Connection>& connection, std::uint32_t type,
                             std::uint32_t id, std::uint32_t code, const Bytes& in,
                             std::uint32_t outLength) {
  if (type == wire::kCancel) {
    Cancel(connection, id);
    return;
  }
  if (type == wire::kWrite) {
    BulkWrite(connection, id, in);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (type != wire::kIoctl) {
    Complete(*connection, id, plovix_driver::kErrorInvalidFunction, 0, nullptr, 0);
    return;
  }
  switch (code) {
    case plovix_driver::IOCTL_CONTROL_WRITE:
      lock.unlock();
      ControlWrite(connection, id, in);
      return;
    case plovix_driver::IOCTL_CONTROL_READ:
      if (!latestReply_) {
        controlReads_.push_back(Pending{connection, id, outLength});
        return;
      }
      {
        const auto length = std::min<std::uint32_t>(outLength, latestReply_->size());
        Complete(*connection, id, plovix_driver::kErrorSuccess, length, latestReply_->data(),
                 length);
      }
      return;
    case plovix_driver::IOCTL_WAIT_TRIGGER:
      triggerWaits_.push_back(Pending{connection, id, outLength});
      return;
    case plovix_driver::IOCTL_DRIVER_VERSION: {
      Bytes text(kDriverVersionText, kDriverVersionText + std::strlen(kDriverVersionText) + 1);
      const auto length = std::min<std::uint32_t>(outLength, text.size());
      if (length > 0) text[length - 1] = 0;
      Complete(*connection, id, plovix_driver::kErrorSuccess, length, text.data(), length);
      return;
    }
    default:
      Complete(*connection, id, plovix_driver::kErrorInvalidFunction, 0, nullptr, 0);
      return;
  }
}

// Called with firmwareMutex_ held and mutex_ free. The frame is recorded and its fault used up
// before the hook runs, so both happen even when the hook keeps the frame from the firmware.
bool AdapterDriver::Process(FrameKind kind, const Bytes& frame, std::optional<Bytes>* answer,
                            std::uint32_t* delayMs) {
  const std::uint8_t module = frame.empty() ? 0 : frame[0];
  FrameHook hook;
  std::optional<Fault> fault;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A full record makes room by its oldest frames, whose storage the new one reuses.
    Bytes storage;
    // Evicts until both limits fit. With three 4-byte frames held and a byte limit of 12, a 5-byte
    // frame drops two and leaves 4 + 5 = 9. A frame larger than the whole limit empties the record
    // and is still stored.
    while (!frames_.empty() &&
           (frames_.size() >= kMaxFrames || frameBytes_ + frame.size() > kMaxFrameBytes)) {
      frameBytes_ -= frames_.front().bytes.size();
      storage = std::move(frames_.front().bytes);
      frames_.pop_front();
    }
    storage.assign(frame.begin(), frame.end());
    frames_.push_back(FrameRecord{kind, std::move(storage)});
    frameBytes_ += frame.size();
    // Copied so the hook runs outside mutex_ and may call methods such as Frames() or
    // InjectFault(). A SetHook during the call takes effect from the next frame.
    hook = hook_;
    fault = faults_.Take(module);
  }
  if (fault && fault->kind == FaultKind::kRemove) {
    requestRemoval_();
    return false;
  }
  HookResult result;
  if (hook) result = hook(kind, frame);
  *delayMs = result.delayMs;
  // No lock on mutex_ here: an event raised by the firmware comes back through DeliverEvent, which
  // takes it.
  switch (result.action) {
    case HookResult::Action::kReplace:
      *answer = result.answer;
      break;
    case HookResult::Action::kSilence:
      answer->reset();
      break;
    case HookResult::Action::kPass:
      *answer = kind == FrameKind::kControl ? firmware_.Control(frame) : firmware_.Bulk(frame);
      break;
  }
  // Applied last, so a fault also alters an answer supplied by the hook. Delays add up: 20 ms from
  // the hook and 50 ms from kLate hold the answer for 70 ms.
  if (fault) {
    ApplyFault(fault->kind, module, answer);
    if (fault->kind == FaultKind::kLate) *delayMs += fault->delayMs;
  }
  return true;
}

void AdapterDriver::ControlWrite(const std::shared_ptr<Connection>& connection, std::uint32_t id,
                                 const Bytes& request) {
  std::lock_guard<std::mutex> firmwareLock(firmwareMutex_);
  std::optional<Bytes> reply;
  std::uint32_t delayMs = 0;
  if (!Process(FrameKind::kControl, request, &reply, &delayMs)) return;
  std::uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Complete(*connection, id, plovix_driver::kErrorSuccess,
             static_cast<std::uint32_t>(request.size()), nullptr, 0);
    // A new request replaces the latest reply, also while its own is late.
    latestReply_.reset();
    generation = ++replyGeneration_;
  }
  if (delayMs > 0 && reply) {
    scheduler_.After(delayMs, [this, reply, generation] { SetControlReply(reply, generation); });
  } else {
    SetControlReply(std::move(reply), generation);
  }
}

void AdapterDriver::SetControlReply(std::optional<Bytes> reply, std::uint64_t generation) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (removed_ || generation != replyGeneration_) return;
  latestReply_ = std::move(reply);
  if (!latestReply_) return;
  for (const Pending& pending : controlReads_) {
    const auto length = std::min<std::uint32_t>(pending.outLength, latestReply_->size());
    Complete(*pending.connection, pending.id, plovix_driver::kErrorSuccess, length,
             latestReply_->data(), length);
  }
  controlReads_.clear();
}

void AdapterDriver::BulkWrite(const std::shared_ptr<Connection>& connection, std::uint32_t id,
                              const Bytes& frame) {
  std::lock_guard<std::mutex> firmwareLock(firmwareMutex_);
  std::optional<Bytes> answer;
  std::uint32_t delayMs = 0;
  if (!Process(FrameKind::kBulk, frame, &answer, &delayMs)) return;
  const auto written = static_cast<std::uint32_t>(frame.size());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (answer && delayMs == 0 && owner_ == connection) {
      CompleteAndPush(*connection, id, written, *answer);
      return;
    }
    Complete(*connection, id, plovix_driver::kErrorSuccess, written, nullptr, 0);
  }
  if (!answer) return;
  if (delayMs > 0) {
    scheduler_.After(delayMs, [this, bytes = std::move(*answer)] { QueueAnswer(bytes); });
  } else {
    QueueAnswer(std::move(*answer));
  }
}

// An answer goes to the host that has the adapter open, else waits in the
// driver for the next open.
void AdapterDriver::QueueAnswer(Bytes answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (removed_) return;
  if (owner_ != nullptr) {
    Push(*owner_, answer);
    return;
  }
  answers_.push_back(std::move(answer));
}

void AdapterDriver::DeliverEvent(std::uint32_t trigEvent) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(trigEvent), static_cast<std::uint8_t>(trigEvent >> 8),
      static_cast<std::uint8_t>(trigEvent >> 16), static_cast<std::uint8_t>(trigEvent >> 24)};
  std::lock_guard<std::mutex> lock(mutex_);
  for (const Pending& pending : triggerWaits_) {
    const auto length = std::min<std::uint32_t>(pending.outLength, 4);
    Complete(*pending.connection, pending.id, plovix_driver::kErrorSuccess, length, bytes, length);
  }
  triggerWaits_.clear();
}

void AdapterDriver::Cancel(const std::shared_ptr<Connection>& connection, std::uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto* list : {&controlReads_, &triggerWaits_}) {
    const auto it = std::find_if(list->begin(), list->end(), [&](const Pending& p) {
      return p.connection == connection && p.id == id;
    });
    if (it != list->end()) {
      list->erase(it);
      Complete(*connection, id, plovix_driver::kErrorOperationAborted, 0, nullptr, 0);
      return;
    }
  }
}

}  // namespace plovixsim::driver
