// Manual-reset events: a registry of process-local event objects, each a
// flag with its own mutex and condition variable.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/posix/posix_internal.h"

namespace quarnel::platform {

namespace {

struct EventObject {
  std::mutex mutex;
  std::condition_variable changed;
  bool signalled = false;  // guarded by the mutex
};

struct EventRegistry {
  std::mutex mutex;
  std::unordered_map<Event, std::shared_ptr<EventObject>> events;
  Event next = 1;
};

// Never destroyed: threads may still use events while the process exits.
EventRegistry& Registry() {
  static EventRegistry* const registry = new EventRegistry;
  return *registry;
}

std::shared_ptr<EventObject> Find(Event event) {
  EventRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto it = registry.events.find(event);
  return it == registry.events.end() ? nullptr : it->second;
}

}  // namespace

Event CreateEvent() {
  EventRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  Event event = registry.next++;
  if (event == kNoEvent) event = registry.next++;
  registry.events.emplace(event, std::make_shared<EventObject>());
  return event;
}

void SetEvent(Event event) {
  if (const auto object = Find(event)) {
    std::lock_guard<std::mutex> lock(object->mutex);
    object->signalled = true;
    object->changed.notify_all();
  }
}

void ResetEvent(Event event) {
  if (const auto object = Find(event)) {
    std::lock_guard<std::mutex> lock(object->mutex);
    object->signalled = false;
  }
}

std::uint32_t WaitForSingleObject(Event event, std::uint32_t ms) {
  std::uint32_t result = kWaitFailed;
  if (posix::WaitForRequestEvent(event, ms, &result)) return result;
  const auto object = Find(event);
  if (!object) {
    posix::SetLastError(kErrorInvalidHandle);
    return kWaitFailed;
  }
  std::unique_lock<std::mutex> lock(object->mutex);
  if (ms == kInfinite) {
    object->changed.wait(lock, [&] { return object->signalled; });
    return kWaitObject0;
  }
  const bool signalled = object->changed.wait_for(lock, std::chrono::milliseconds(ms),
                                                  [&] { return object->signalled; });
  return signalled ? kWaitObject0 : kWaitTimeout;
}

void CloseEvent(Event event) {
  EventRegistry& registry = Registry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.events.erase(event);
}

}  // namespace quarnel::platform
