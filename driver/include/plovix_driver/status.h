// The status numbers of the adapter's driver: every completion on the wire
// carries one, and the platform layer reports the same numbers as its error
// codes, so traces read the same on every OS.
#ifndef PLOVIX_DRIVER_STATUS_H
#define PLOVIX_DRIVER_STATUS_H

#include <cstdint>

namespace plovix_driver {

inline constexpr std::uint32_t kErrorSuccess = 0;
inline constexpr std::uint32_t kErrorInvalidFunction = 1;  // the driver knows no such code
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;  // already open elsewhere
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorNoMoreItems = 259;
inline constexpr std::uint32_t kErrorOperationAborted = 995;  // cancelled or handle closed
inline constexpr std::uint32_t kErrorIoPending = 997;
inline constexpr std::uint32_t kErrorDeviceNotConnected = 1167;  // adapter removed
inline constexpr std::uint32_t kErrorNotFound = 1168;            // no such pending request

}  // namespace plovix_driver

#endif  // PLOVIX_DRIVER_STATUS_H
