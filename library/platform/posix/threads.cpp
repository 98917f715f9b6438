// Detached threads and sleeping.
#include <time.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/posix/posix_internal.h"

namespace quarnel::platform {

namespace {
std::atomic<Thread> nextThread{1};
}  // namespace

Thread BeginThread(void (*body)(void* arg), void* arg) {
  try {
    std::thread(body, arg).detach();
  } catch (const std::system_error&) {
    posix::SetLastError(plovix_driver::kErrorNotEnoughMemory);
    return kInvalidThread;
  }
  Thread token = nextThread.fetch_add(1);
  // The counter can land on kInvalidThread, the value returned for a failed start, so that token
  // is skipped.
  if (token == kInvalidThread) token = nextThread.fetch_add(1);
  return token;
}

void Sleep(std::uint32_t ms) {
  // For example, 1500 ms becomes 1 s and 500000000 ns.
  timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A signal that interrupts the sleep leaves the unslept time in remaining, so the next pass
  // sleeps only the rest.
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace quarnel::platform
