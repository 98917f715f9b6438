// Where simulated adapters live and how their device nodes are named. Both
// ends of the wire (the library's platform layer and the driver stand-in)
// include this header, so they agree on the directory and the names.
//
// A device node is a Unix stream socket in the device directory whose file
// name is the interface path as the system reports it:
//   \\?\usb#vid_f134&pid_8001#<serial>#{a5dcbf10-6530-11d2-901f-00c04fb951ed}
// Names starting with '.' are never device nodes (control socket, shared
// table, nodes being published).
#ifndef PLOVIX_DRIVER_DEVICE_NODES_H
#define PLOVIX_DRIVER_DEVICE_NODES_H

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plovix_driver/driver_interface.h"

namespace plovix_driver {

inline constexpr const char* kDeviceDirEnv = "QUARNEL_DEVICE_DIR";
inline constexpr const char* kInterfacePrefix = "\\\\?\\usb#";
inline constexpr const char* kInterfaceSuffix = "#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
// Another USB device's identity, written as kAdapterIdentity.
inline constexpr const char* kForeignIdentity = "VID_046D&PID_C52B";
inline constexpr std::size_t kSerialLength = 10;

// The device directory: $QUARNEL_DEVICE_DIR as given, else
// $XDG_RUNTIME_DIR/quarnel, else /tmp/quarnel-<uid>. A missing directory is
// created with mode 0700. A default directory that is a symlink, not a
// directory or not owned by this user is refused. Empty result on failure,
// with the reason in `*error`.
inline std::string ResolveDeviceDirectory(std::string* error) {
  const char* given = std::getenv(kDeviceDirEnv);
  const bool chosen = given != nullptr && given[0] != '\0';
  std::string dir;
  if (chosen) {
    dir = given;
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    dir = std::string(runtime) + "/quarnel";
  } else {
    dir = "/tmp/quarnel-" + std::to_string(::getuid());
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot create device directory " + dir + ": " + std::strerror(errno);
    return {};
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (error) *error = "cannot inspect device directory " + dir + ": " + std::strerror(errno);
    return {};
  }
  if (!chosen) {
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
      if (error)
        *error = "refusing device directory " + dir + ": not a directory owned by this user";
      return {};
    }
  } else if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = "device directory " + dir + " is not a directory";
    return {};
  }
  return dir;
}

// Exactly ten characters from [A-Za-z0-9-_].
inline bool IsValidSerial(const std::string& serial) {
  if (serial.size() != kSerialLength) return false;
  for (char c : serial) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The node name of the device with USB identity `identity` (written as
// kAdapterIdentity) and `serial`: the identity goes in lower case, as the
// system writes it, the serial as given.
inline std::string InterfaceName(const char* identity, const std::string& serial) {
  std::string name = kInterfacePrefix;
  for (const char* c = identity; *c != '\0'; ++c) {
    name += *c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c;
  }
  return name + "#" + serial + kInterfaceSuffix;
}
inline std::string AdapterNodeName(const std::string& serial) {
  return InterfaceName(kAdapterIdentity, serial);
}

// Socket address of `name` inside the directory open as `dirFd` (O_PATH):
// going through /proc/self/fd keeps long directory names clear of the
// 108-byte sun_path limit. False when even that does not fit.
inline bool NodeAddress(int dirFd, const std::string& name, sockaddr_un* address,
                        socklen_t* length) {
  const std::string path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
  if (path.size() >= sizeof(address->sun_path)) return false;
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

}  // namespace plovix_driver

#endif  // PLOVIX_DRIVER_DEVICE_NODES_H
