// The device directory, resolved once per process.
#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_internal.h"
#include "plovix_driver/device_nodes.h"

namespace quarnel::platform {

namespace {

struct Resolved {
  std::string directory;
  std::string problem;  // why there is none
};

const Resolved& Directory() {
  static const Resolved* const resolved = [] {
    auto* result = new Resolved;
    result->directory = plovix_driver::ResolveDeviceDirectory(&result->problem);
    return result;
  }();
  return *resolved;
}

}  // namespace

const char* DeviceDirectory() {
  const Resolved& resolved = Directory();
  // An empty directory means resolution failed.
  return resolved.directory.empty() ? nullptr : resolved.directory.c_str();
}

// Triggers the resolution itself if DeviceDirectory has not run yet.
const char* posix::DeviceDirectoryProblem() { return Directory().problem.c_str(); }

}  // namespace quarnel::platform
