// Device notices: an inotify watch of the device directory, read on a
// platform thread that posts each arrival (a node renamed or created there)
// and each removal (unlinked or renamed away) to the registered window as a
// kWmDeviceChange message, in the order inotify reports them. Dot-names are
// not device nodes and are passed over.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/posix/posix_internal.h"

namespace quarnel::platform {

namespace {

constexpr std::uint32_t kArrivalMask = IN_CREATE | IN_MOVED_TO;
constexpr std::uint32_t kRemovalMask = IN_DELETE | IN_MOVED_FROM;

void PostNotice(Window window, const Guid& interfaceClass, std::uintptr_t event, const char* name) {
  const std::size_t nameLength = std::strlen(name);
  const std::size_t size = offsetof(BroadcastDeviceInterface, name) + nameLength + 1;
  auto* record = static_cast<BroadcastDeviceInterface*>(std::calloc(1, size));
  if (record == nullptr) return;
  record->header.size = static_cast<std::uint32_t>(size);
  record->header.deviceType = kDbtDevtypDeviceInterface;
  record->classGuid = interfaceClass;
  std::memcpy(record->name, name, nameLength + 1);
  posix::PostWindowMessage(window, kWmDeviceChange, event, reinterpret_cast<std::intptr_t>(record),
                           record);
}

void WatchLoop(int fd, Window window, Guid interfaceClass) {
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      p += sizeof(inotify_event) + event->len;
      if (event->len == 0 || event->name[0] == '.' || (event->mask & IN_ISDIR) != 0) continue;
      if (event->mask & kArrivalMask) {
        PostNotice(window, interfaceClass, kDbtDeviceArrival, event->name);
      } else if (event->mask & kRemovalMask) {
        PostNotice(window, interfaceClass, kDbtDeviceRemoveComplete, event->name);
      }
    }
  }
  ::close(fd);
}

}  // namespace

bool RegisterDeviceNotification(Window window, const Guid& interfaceClass) {
  const char* directory = DeviceDirectory();
  if (directory == nullptr) {
    posix::SetLastError(plovix_driver::kErrorFileNotFound);
    return false;
  }
  const int fd = ::inotify_init1(IN_CLOEXEC);
  if (fd < 0) {
    posix::SetLastError(posix::TranslateErrno(errno));
    return false;
  }
  if (::inotify_add_watch(fd, directory, kArrivalMask | kRemovalMask | IN_ONLYDIR) < 0) {
    posix::SetLastError(posix::TranslateErrno(errno));
    ::close(fd);
    return false;
  }
  try {
    std::thread(WatchLoop, fd, window, interfaceClass).detach();
  } catch (const std::system_error&) {
    ::close(fd);
    posix::SetLastError(plovix_driver::kErrorNotEnoughMemory);
    return false;
  }
  return true;
}

}  // namespace quarnel::platform
