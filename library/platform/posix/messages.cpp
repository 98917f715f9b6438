// A minimal window-message service: window classes and windows are
// process-local, each window belongs to the thread that created it, and
// each thread has one message queue (its own mutex and condition variable).
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/posix/posix_internal.h"

namespace quarnel::platform {

namespace {

struct QueuedMessage {
  Message message;
  void* record;  // freed after the message has been taken
};

struct Queue {
  // Runs when the last owner lets go, and frees the records of messages nobody took as well as the
  // one last handed out.
  ~Queue() {
    std::free(lastRecord);
    for (const QueuedMessage& message : messages) std::free(message.record);
  }
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<QueuedMessage> messages;
  void* lastRecord = nullptr;  // the record of the message GetMessage last returned
};

// Sharing the queue keeps it alive after its thread has ended, so a late post still finds a valid
// queue.
struct WindowInfo {
  WindowProc proc;
  std::shared_ptr<Queue> queue;
};

// `mutex` guards all the fields below it. The queues have their own mutexes, and no code here
// holds both kinds at once.
struct MessageState {
  std::mutex mutex;
  std::map<std::string, WindowProc> classes;
  std::unordered_map<Window, WindowInfo> windows;
  Window next = 1;
};

// Never destroyed: the message thread may still run while the process exits.
MessageState& State() {
  static MessageState* const state = new MessageState;
  return *state;
}

// The queue is made on a thread's first call, whether that creates a window, reads messages or
// posts a quit.
std::shared_ptr<Queue> ThisThreadQueue() {
  thread_local std::shared_ptr<Queue> queue = std::make_shared<Queue>();
  return queue;
}

void Push(Queue& queue, const QueuedMessage& message) {
  std::lock_guard<std::mutex> lock(queue.mutex);
  queue.messages.push_back(message);
  queue.arrived.notify_one();
}

// Copies the entry out under the lock, so callers run the window procedure or lock the queue after
// the state lock is released.
bool FindWindow(Window window, WindowInfo* info) {
  MessageState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  const auto it = state.windows.find(window);
  if (it == state.windows.end()) return false;
  *info = it->second;
  return true;
}

}  // namespace

bool RegisterWindowClass(const char* className, WindowProc proc) {
  if (className == nullptr || proc == nullptr) {
    posix::SetLastError(plovix_driver::kErrorInvalidParameter);
    return false;
  }
  MessageState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.classes.emplace(className, proc).second) {
    posix::SetLastError(plovix_driver::kErrorAccessDenied);
    return false;
  }
  return true;
}

Window CreateWindow(const char* className, const char*) {
  MessageState& state = State();
  Window window = kNoWindow;
  WindowProc proc = nullptr;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto it = className ? state.classes.find(className) : state.classes.end();
    if (it == state.classes.end()) {
      posix::SetLastError(plovix_driver::kErrorFileNotFound);
      return kNoWindow;
    }
    proc = it->second;
    window = state.next++;
    state.windows.emplace(window, WindowInfo{proc, ThisThreadQueue()});
  }
  proc(window, kWmCreate, 0, 0);
  return window;
}

void ShowWindowHidden(Window) {}

void MinimizeWindow(Window) {}

// Blocks until this thread's queue has a message. A quit message is still copied to `*message`,
// with its exit code in wParam, but makes the result false, which ends a loop of the form while
// (GetMessage(...)).
bool GetMessage(Message* message) {
  const std::shared_ptr<Queue> queue = ThisThreadQueue();
  std::unique_lock<std::mutex> lock(queue->mutex);
  // The previous message's record lives until this point, so a procedure may read it through
  // lParam during dispatch but must not keep the pointer beyond the next call.
  std::free(queue->lastRecord);
  queue->lastRecord = nullptr;
  // The predicate covers both a message queued before the wait began and a spurious wakeup. The
  // wait releases the mutex, so Push can get in.
  queue->arrived.wait(lock, [&] { return !queue->messages.empty(); });
  const QueuedMessage next = queue->messages.front();
  queue->messages.pop_front();
  queue->lastRecord = next.record;
  *message = next.message;
  return next.message.message != kWmQuit;
}

// Runs the procedure on the calling thread. A message for a window that isn't in the table yields
// 0 and calls nothing.
std::intptr_t DispatchMessage(const Message& message) {
  WindowInfo info;
  if (!FindWindow(message.window, &info)) return 0;
  return info.proc(message.window, message.message, message.wParam, message.lParam);
}

std::intptr_t DefWindowProc(Window, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

// Goes to the back of the calling thread's own queue, so messages already waiting there are
// delivered before the loop ends.
void PostQuitMessage(int exitCode) {
  Push(*ThisThreadQueue(),
       QueuedMessage{Message{kNoWindow, kWmQuit, static_cast<std::uintptr_t>(exitCode), 0},
                     nullptr});
}

namespace posix {

// Takes over `record` in both outcomes: on false it is already freed, so the caller must not free
// it again.
bool PostWindowMessage(Window window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam, void* record) {
  WindowInfo info;
  if (!FindWindow(window, &info)) {
    std::free(record);
    return false;
  }
  Push(*info.queue, QueuedMessage{Message{window, message, wParam, lParam}, record});
  return true;
}

}  // namespace posix
}  // namespace quarnel::platform
