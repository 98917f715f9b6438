// Process attach and detach of the library.
//
// Attach: switch the trace off, open the log with its three BUILD lines, map
// the shared device table, clear the hot-plug callback and start the
// message-window thread. Detach: write the end lines, close the log and drop
// the table mapping. The message-window thread, its window, open device
// handles and trigger threads are left as they stand; the end of the process
// removes them, so nothing they touch may be destroyed here.
#include "device_table.h"
#include "hotplug.h"
#include "platform/platform.h"
#include "trace.h"

namespace quarnel {
namespace {

void Dll_Process_Attach() {
  SetLogEnabled(0);
  OpenLogFile();
  LogWriteDirect("%s++\n", "Dll_Process_Attach");
  ClearUSBNotify();
  AttachDeviceTable();
  // The thread's token is not kept; if it cannot start, this process gets no
  // hot-plug notices and does not enumerate.
  platform::BeginThread(MsgWindowThread, nullptr);
  LogWriteDirect("%s--\n", "Dll_Process_Attach");
}

void Dll_Process_Detach() {
  LogWriteDirect("%s++\n", "Dll_Process_Detach");
  LogWriteDirect("%s--\n", "Dll_Process_Detach");
  LogWriteDirect("%s", "-----------      End       -----------\n");
  CloseLogFile();
  DetachDeviceTable();
}

}  // namespace

void platform::LibraryEntry(std::uint32_t reason) {
  if (reason == platform::kProcessAttach) {
    Dll_Process_Attach();
  } else if (reason == platform::kProcessDetach) {
    Dll_Process_Detach();
  }
}

}  // namespace quarnel
