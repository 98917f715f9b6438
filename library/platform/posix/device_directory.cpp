// The device directory, resolved once per process.
#include <string>

#include "platform/platform.h"
#include "plovix_driver/device_nodes.h"

namespace quarnel::platform {

const char* DeviceDirectory() {
  static const std::string* const dir = new std::string(posix::ResolveDeviceDirectory(nullptr));
  return dir->empty() ? nullptr : dir->c_str();
}

}  // namespace quarnel::platform
