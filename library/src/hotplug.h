// The message-window thread of each process: a hidden window registered for
// USB device-interface notices, the first enumeration of present adapters
// (once per table), and the bookkeeping of arrivals and removals.
#ifndef QUARNEL_HOTPLUG_H
#define QUARNEL_HOTPLUG_H

#include <cstdint>

#include "platform/platform.h"

namespace quarnel {

// Clears the process's hot-plug callback; process attach only.
void ClearUSBNotify();

// The thread body started at process attach; runs the hidden window's message
// loop for the life of the process, or ends at once when the window cannot
// be built.
void MsgWindowThread(void* unused);
bool InitMsgWindow();
std::intptr_t HideWinProc(platform::Window window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam);
void RegisterUSBMonitor(platform::Window window);
// Fills slots 0 upward with the adapters present, once for all processes.
void USB2InterfaceEnumerateDevices();
// Handles one device-change notice: `event` is its wParam, `record` its
// lParam (a broadcast record).
void MonitoUSB(std::uintptr_t event, std::intptr_t record);

}  // namespace quarnel

#endif  // QUARNEL_HOTPLUG_H
