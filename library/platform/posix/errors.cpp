// The calling thread's last error, and the translation of OS error codes.
#include <cerrno>

#include "platform/posix/posix_internal.h"

namespace quarnel::platform {

namespace {
thread_local std::uint32_t lastError = plovix_driver::kErrorSuccess;
}  // namespace

std::uint32_t LastError() { return lastError; }

namespace posix {

void SetLastError(std::uint32_t error) { lastError = error; }

std::uint32_t TranslateErrno(int error) {
  switch (error) {
    case 0:
      return plovix_driver::kErrorSuccess;
    case ENOENT:
    case ECONNREFUSED:
    case ENOTDIR:
      return plovix_driver::kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
      return plovix_driver::kErrorAccessDenied;
    case EBADF:
      return plovix_driver::kErrorInvalidHandle;
    case ENOMEM:
    case ENOBUFS:
      return plovix_driver::kErrorNotEnoughMemory;
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
      return plovix_driver::kErrorDeviceNotConnected;
    default:
      return plovix_driver::kErrorInvalidFunction;
  }
}

}  // namespace posix
}  // namespace quarnel::platform
