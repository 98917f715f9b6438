// Helpers for tests that drive the platform layer's device I/O directly:
// one overlapped request with its own event, and the adapter's node path.
#ifndef PLOVIX_TESTS_PLATFORM_IO_HELPERS_H
#define PLOVIX_TESTS_PLATFORM_IO_HELPERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "plovix_driver/driver_interface.h"
#include "plovixsim/simulator.h"

namespace pf = quarnel::platform;

// One request's record and event; the event is closed only once the
// request has ended.
class Request {
 public:
  Request() : overlapped_{pf::CreateEvent(), 0} {}
  ~Request() { pf::CloseEvent(overlapped_.event); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  pf::Overlapped* get() { return &overlapped_; }
  pf::Event event() const { return overlapped_.event; }
  bool Signalled(std::uint32_t ms) const {
    return pf::WaitForSingleObject(overlapped_.event, ms) == pf::kWaitObject0;
  }
  // Waits for the end; the result and LastError() as GetOverlappedResult gives them.
  bool Result(pf::Handle handle, std::uint32_t* count, std::uint32_t* error) {
    const bool ok = pf::GetOverlappedResult(handle, &overlapped_, count, true);
    *error = ok ? plovix_driver::kErrorSuccess : pf::LastError();
    return ok;
  }

 private:
  pf::Overlapped overlapped_;
};

// Starts a request and expects it to be pending, as the driver keeps every
// request until it ends.
inline bool StartedPending(bool completedAtOnce) {
  return !completedAtOnce && pf::LastError() == plovix_driver::kErrorIoPending;
}

inline std::string NodePath(const std::string& serial) {
  return plovixsim::Simulator::NodeName(serial);
}

inline std::string UpperPath(const std::string& serial) {
  std::string path = NodePath(serial);
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return path;
}

#endif  // PLOVIX_TESTS_PLATFORM_IO_HELPERS_H
