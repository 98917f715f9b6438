// The calling thread's last error, and the translation of OS error codes.
#include <cerrno>

#include "platform/posix/posix_internal.h"

namespace quarnel::platform {

namespace {
// Each thread has its own copy, starting at success, so one thread's failure never overwrites what
// another reads; reading it does not clear it.
thread_local std::uint32_t lastError = kErrorSuccess;
}  // namespace

std::uint32_t LastError() { return lastError; }

namespace posix {

void SetLastError(std::uint32_t error) { lastError = error; }

// Only maps the code and stores nothing; LastError() reports the result once it is passed to
// SetLastError.
std::uint32_t TranslateErrno(int error) {
  switch (error) {
    case 0:
      return kErrorSuccess;
    case ENOENT:
    case ECONNREFUSED:
    case ENOTDIR:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
    case ENOBUFS:
      return kErrorNotEnoughMemory;
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
      return kErrorDeviceNotConnected;
    // Any unlisted code, EINVAL for one, ends here instead of passing as success.
    default:
      return kErrorInvalidFunction;
  }
}

}  // namespace posix
}  // namespace quarnel::platform
