// Manual-reset events: process-local objects in a table of slots that only
// grows, each a flag with its own mutex and condition variable. A handle
// names a slot and the slot's use number, so a closed handle names nothing
// even after its slot serves a new event. Creating and closing take the
// table's lock; setting, resetting and waiting take the event's own only,
// and no call allocates once the table has grown to the events in use.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace quarnel::platform {

namespace {

struct EventObject {
  std::mutex mutex;
  std::condition_variable changed;
  Event handle = kNoEvent;  // the open handle of this slot, kNoEvent while free; under `mutex`
  bool signalled = false;   // under `mutex`
  std::uint16_t use = 0;    // how often the slot was handed out; under the table's lock
};

// A handle: the use number in the high half (never 0), the slot in the low.
constexpr std::uint32_t kSlotBits = 16;
constexpr std::uint32_t kSlotCount = 1u << kSlotBits;
constexpr std::uint32_t kChunkSize = 256;
constexpr std::uint32_t kChunkCount = kSlotCount / kChunkSize;

struct EventTable {
  std::mutex mutex;  // guards `free`, `grown` and the slots' `use`
  std::atomic<EventObject*> chunks[kChunkCount] = {};
  std::vector<std::uint32_t> free;  // slots of closed events
  std::uint32_t grown = 0;          // slots handed out at least once
};

// Never destroyed: threads may still use events while the process exits.
EventTable& Table() {
  static EventTable* const table = new EventTable;
  return *table;
}

// The slot that `event` names, locked, when the event is open; else null.
EventObject* Lock(Event event, std::unique_lock<std::mutex>* lock) {
  const std::uint32_t slot = event & (kSlotCount - 1);
  EventObject* chunk = Table().chunks[slot / kChunkSize].load(std::memory_order_acquire);
  if (event == kNoEvent || chunk == nullptr) return nullptr;
  EventObject* object = &chunk[slot % kChunkSize];
  *lock = std::unique_lock<std::mutex>(object->mutex);
  if (object->handle == event) return object;
  lock->unlock();
  return nullptr;
}

}  // namespace

Event CreateEvent() {
  EventTable& table = Table();
  std::lock_guard<std::mutex> tableLock(table.mutex);
  std::uint32_t slot = 0;
  if (!table.free.empty()) {
    slot = table.free.back();
    table.free.pop_back();
  } else {
    if (table.grown == kSlotCount) return kNoEvent;
    slot = table.grown;
    std::atomic<EventObject*>& chunk = table.chunks[slot / kChunkSize];
    if (chunk.load(std::memory_order_relaxed) == nullptr) {
      EventObject* objects = new (std::nothrow) EventObject[kChunkSize];
      if (objects == nullptr) return kNoEvent;
      chunk.store(objects, std::memory_order_release);
    }
    try {
      // Room for every slot in the free list, so that closing never allocates.
      if (table.free.capacity() <= slot) table.free.reserve(2 * (slot + 1));
    } catch (const std::bad_alloc&) {
      return kNoEvent;
    }
    ++table.grown;
  }
  EventObject& object = table.chunks[slot / kChunkSize].load()[slot % kChunkSize];
  if (++object.use == 0) object.use = 1;
  const Event event = static_cast<Event>(object.use) << kSlotBits | slot;
  std::lock_guard<std::mutex> lock(object.mutex);
  object.handle = event;
  object.signalled = false;
  return event;
}

void SetEvent(Event event) {
  std::unique_lock<std::mutex> lock;
  if (EventObject* object = Lock(event, &lock)) {
    object->signalled = true;
    object->changed.notify_all();
  }
}

void ResetEvent(Event event) {
  std::unique_lock<std::mutex> lock;
  if (EventObject* object = Lock(event, &lock)) object->signalled = false;
}

// A wait on an event that is closed meanwhile ends failed.
std::uint32_t WaitForSingleObject(Event event, std::uint32_t ms) {
  std::uint32_t result = kWaitFailed;
  if (posix::WaitForRequestEvent(event, ms, &result)) return result;
  std::unique_lock<std::mutex> lock;
  EventObject* object = Lock(event, &lock);
  if (object == nullptr) {
    posix::SetLastError(plovix_driver::kErrorInvalidHandle);
    return kWaitFailed;
  }
  const auto ended = [&] { return object->signalled || object->handle != event; };
  if (ms == kInfinite) {
    object->changed.wait(lock, ended);
  } else if (!object->changed.wait_for(lock, std::chrono::milliseconds(ms), ended)) {
    return kWaitTimeout;
  }
  if (object->handle == event) return kWaitObject0;
  posix::SetLastError(plovix_driver::kErrorInvalidHandle);
  return kWaitFailed;
}

void CloseEvent(Event event) {
  EventTable& table = Table();
  std::lock_guard<std::mutex> tableLock(table.mutex);
  std::unique_lock<std::mutex> lock;
  EventObject* object = Lock(event, &lock);
  if (object == nullptr) return;
  object->handle = kNoEvent;
  object->signalled = false;
  object->changed.notify_all();
  table.free.push_back(event & (kSlotCount - 1));
}

}  // namespace quarnel::platform
