// What the POSIX platform files share among themselves; nothing here is
// seen by the core.
#ifndef QUARNEL_PLATFORM_POSIX_INTERNAL_H
#define QUARNEL_PLATFORM_POSIX_INTERNAL_H

#include <cstdint>

#include "platform/platform.h"

namespace quarnel::platform::posix {

// Sets the calling thread's LastError().
void SetLastError(std::uint32_t error);
// The platform error number for an errno value; the one place where OS
// codes are translated.
std::uint32_t TranslateErrno(int error);

// Why DeviceDirectory() is null; empty while it is not.
const char* DeviceDirectoryProblem();

// Queues a message for the thread that owns `window`. `record`, when not
// null, is a malloc'ed block that the queue frees once the message has been
// taken and the next GetMessage call comes (or when the window is unknown).
bool PostWindowMessage(Window window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam, void* record);

// WaitForSingleObject for the event of a pending device request: the
// waiter reads the request's connection itself while no other thread does.
// False, with nothing done, when no pending request will signal `event`.
bool WaitForRequestEvent(Event event, std::uint32_t ms, std::uint32_t* result);

}  // namespace quarnel::platform::posix

#endif  // QUARNEL_PLATFORM_POSIX_INTERNAL_H
