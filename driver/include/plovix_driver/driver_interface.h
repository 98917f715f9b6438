// What the library relies on from the adapter's driver: the device I/O
// control codes on an open device handle and the identity of the adapter's
// device interfaces.
#ifndef PLOVIX_DRIVER_DRIVER_INTERFACE_H
#define PLOVIX_DRIVER_DRIVER_INTERFACE_H

#include <cstdint>
#include <string_view>

namespace plovix_driver {

// Control request in (2 to 12 bytes), completes once the adapter has it.
inline constexpr std::uint32_t IOCTL_CONTROL_WRITE = 0xF001;
// Reply to the latest control request out (3 to 50 bytes).
inline constexpr std::uint32_t IOCTL_CONTROL_READ = 0xF000;
// Pending until the adapter reports a trigger event; 4 bytes out (TrigEvent).
inline constexpr std::uint32_t IOCTL_WAIT_TRIGGER = 0xF002;
// The driver's version text, "version;date", NUL-terminated, 50 bytes out.
inline constexpr std::uint32_t IOCTL_DRIVER_VERSION = 0xF00E;

// The adapter's USB identity: an interface path belongs to an adapter when
// its upper-cased form contains this text. The system writes it in lower
// case in the path itself (device_nodes.h).
inline constexpr const char* kAdapterIdentity = "VID_F134&PID_8001";
// Its product part, "PID_8001": the serial number follows it and one separator.
inline constexpr const char* kProductIdentity =
    kAdapterIdentity + std::string_view(kAdapterIdentity).find('&') + 1;

}  // namespace plovix_driver

#endif  // PLOVIX_DRIVER_DRIVER_INTERFACE_H
