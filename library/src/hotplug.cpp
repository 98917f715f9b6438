// Enumeration and hot-plug monitor.
//
// Every process runs one message-window thread with a hidden window
// registered for USB device-interface notices. The window's creation
// registers it and runs the first enumeration, once per table. Each arrival
// or removal notice then updates the shared table and calls this process's
// callback; every process's window gets the same notice, so the first one to
// handle an arrival fills a free slot and the others find it there as an
// existing adapter, and all report it under the same index.
//
//   | notice                | slot found                       | table change        |
//   |-----------------------|----------------------------------|---------------------|
//   | arrival of an adapter | UNOPENED or OPENED, equal path   | none                |
//   |                       | else first DEV_NONE slot         | path, UNOPENED      |
//   |                       | else (table full)                | none, no callback   |
//   | removal               | every slot with equal path       | DEV_NONE, path kept |
//
// A path is never recorded in a second slot while one holds it: an open can
// win the race with the arrival notice (the adapter is back, the program
// opens it, then the notice comes), and a second slot would outlive every
// later removal. A removal reports each slot it empties; when another
// process emptied them first, it reports the first slot with the path.
//
// An adapter whose interface path does not fit a slot's devicePath is never
// recorded and never reported.
#include "hotplug.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "device_table.h"
#include "plovix_driver/driver_interface.h"
#include "quarnel.h"
#include "trace.h"

namespace quarnel {
namespace {

std::atomic<USBNotifyCallback> usbNotify{nullptr};
std::atomic<platform::Window> hiddenWindow{platform::kNoWindow};

constexpr std::size_t kMaxPathLength = DEVICE_PATH_SIZE - 1;

void Notify(std::uint8_t slot, std::uint32_t event) {
  const USBNotifyCallback callback = usbNotify.load();
  if (callback != nullptr) callback(slot, event);
}

bool IsAdapterPath(const char* upperPath) {
  return std::strstr(upperPath, plovix_driver::kAdapterIdentity) != nullptr;
}

// The interface name of a device-interface record, bounded by the record's
// size; records of other device types carry no name.
std::string UpperName(const platform::BroadcastDeviceInterface& record) {
  constexpr std::size_t offset = offsetof(platform::BroadcastDeviceInterface, name);
  std::string name;
  if (record.header.size > offset) {
    name.assign(record.name, strnlen(record.name, record.header.size - offset));
  }
  AsciiUpper(name.data());
  return name;
}

// True when the slot's path, upper-cased, is `upperName`.
bool HoldsPath(const DeviceEntry& entry, const std::string& upperName) {
  char path[DEVICE_PATH_SIZE];
  LoadPath(entry, path);
  AsciiUpper(path);
  return upperName == path;
}

void HandleArrival(const std::string& name) {
  LogPrintf("DBT_DEVICEARRIVAL %s\n", name.c_str());
  if (IsAdapterPath(name.c_str())) {
    DeviceTable& table = Table();
    int freeSlot = -1;
    bool known = false;
    for (std::uint8_t slot = 0; slot < MAX_DEVICES && !known; ++slot) {
      DeviceEntry& entry = table.entries[slot];
      switch (LoadField(entry.state)) {
        case DEV_NONE:
          if (freeSlot < 0) {
            freeSlot = slot;
            LogPrintf("Find a empty index = %d\n", slot);
          }
          break;
        case DEV_EXIST_UNOPENED:
        case DEV_OPENED:
          if (HoldsPath(entry, name)) {
            known = true;
            LogPrintf("Find a existed index = %d\n", slot);
            Notify(slot, USB_PLUGGED);
          }
          break;
        default:
          break;
      }
    }
    if (!known && freeSlot >= 0 && name.size() <= kMaxPathLength) {
      DeviceEntry& entry = table.entries[freeSlot];
      // The path goes in before the state, so no opener sees the new state
      // with the slot's old path.
      StorePath(entry, name.c_str());
      StoreField(entry.state, static_cast<std::uint8_t>(DEV_EXIST_UNOPENED));
      LogPrintf("update dev[%d] path = %s\n", freeSlot, name.c_str());
      Notify(static_cast<std::uint8_t>(freeSlot), USB_PLUGGED);
    }
  }
  LogPrintf("%s\n", "USB device pluged");
}

void HandleRemoval(const std::string& name) {
  LogPrintf("DBT_DEVICEREMOVECOMPLETE %s\n", name.c_str());
  DeviceTable& table = Table();
  int first = -1;
  bool emptied = false;
  for (std::uint8_t slot = 0; slot < MAX_DEVICES; ++slot) {
    DeviceEntry& entry = table.entries[slot];
    if (!HoldsPath(entry, name)) continue;
    if (first < 0) first = slot;
    if (LoadField(entry.state) != DEV_NONE) {
      StoreField(entry.state, static_cast<std::uint8_t>(DEV_NONE));
      Notify(slot, USB_REMOVED);
      emptied = true;
    }
  }
  if (!emptied && first >= 0) Notify(static_cast<std::uint8_t>(first), USB_REMOVED);
  LogPrintf("%s\n", "USB device removed");
}

}  // namespace

void ClearUSBNotify() { usbNotify.store(nullptr); }

void MsgWindowThread(void*) {
  if (!InitMsgWindow()) return;
  const platform::Window window = hiddenWindow.load();
  platform::ShowWindowHidden(window);
  platform::Message message;
  while (platform::GetMessage(&message)) platform::DispatchMessage(message);
}

bool InitMsgWindow() {
  LogPrintf("%s++\n", "InitMsgWindow");
  if (!platform::RegisterWindowClass("HideWin", HideWinProc)) {
    LogPrintf("%s\n", "InitMsgWindow fail");
    return false;
  }
  const platform::Window window = platform::CreateWindow("HideWin", "The hide window");
  hiddenWindow.store(window);
  LogPrintf("%s--\n", "InitMsgWindow");
  return window != platform::kNoWindow;
}

std::intptr_t HideWinProc(platform::Window window, std::uint32_t message, std::uintptr_t wParam,
                          std::intptr_t lParam) {
  switch (message) {
    case platform::kWmCreate:
      LogPrintf("%s\n", "WM_CREATE");
      RegisterUSBMonitor(window);
      return 0;
    case platform::kWmDestroy:
      LogPrintf("%s\n", "WM_DESTROY");
      platform::PostQuitMessage(0);
      return 0;
    case platform::kWmClose:
      // Minimises only: the window lives on and monitoring goes on.
      LogPrintf("%s\n", "WM_CLOSE");
      platform::MinimizeWindow(window);
      return 0;
    case platform::kWmDeviceChange:
      LogPrintf("%s\n", "WM_DEVICECHANGE");
      MonitoUSB(wParam, lParam);
      return 0;
    default:
      return platform::DefWindowProc(window, message, wParam, lParam);
  }
}

void RegisterUSBMonitor(platform::Window window) {
  LogPrintf("%s++\n", "RegisterUSBMonitor");
  if (platform::RegisterDeviceNotification(window, platform::kGuidDevInterfaceUsbDevice)) {
    LogPrintf("%s\n", "RegisterUSBMonitor success");
  } else {
    LogPrintf("%s\n", "RegisterUSBMonitor fail");
  }
  USB2InterfaceEnumerateDevices();
  LogPrintf("%s--\n", "RegisterUSBMonitor");
}

void USB2InterfaceEnumerateDevices() {
  LogPrintf("%s++\n", "USB2InterfaceEnumerateDevices");
  DeviceTable& table = Table();
  if (LoadField(table.enumerated) == 1) return;

  platform::InterfaceSet* set = platform::OpenInterfaceSet();
  if (set == nullptr) {
    LogPrintf("%s\n", "can't find usb device!!!");
    StoreField(table.enumerated, std::uint8_t{1});
    return;
  }
  std::uint8_t found = 0;
  for (std::uint32_t member = 0; found < MAX_DEVICES && platform::EnumInterface(set, member);
       ++member) {
    std::uint32_t size = 0;
    if (!platform::InterfaceDetailSize(set, member, &size) &&
        platform::LastError() != plovix_driver::kErrorInsufficientBuffer) {
      LogPrintf("%s\n", "Error: couldn't get interface detail");
      continue;
    }
    char* detail = new (std::nothrow) char[size + 1];
    if (detail == nullptr) {
      LogPrintf("%s\n", "Error: Buffer allocation failed");
      continue;
    }
    if (!platform::InterfaceDetail(set, member, detail, size)) {
      LogPrintf("%s\n", "Error: SetupDiGetDeviceInterfaceDetail failed ");
      delete[] detail;
      continue;
    }
    detail[size] = '\0';
    AsciiUpper(detail);
    if (IsAdapterPath(detail) && std::strlen(detail) <= kMaxPathLength) {
      DeviceEntry& entry = table.entries[found];
      StorePath(entry, detail);
      StoreField(entry.state, static_cast<std::uint8_t>(DEV_EXIST_UNOPENED));
      char stored[DEVICE_PATH_SIZE];
      LoadPath(entry, stored);
      LogPrintf("the %d = %s,status = %d\n", found, stored, 1);
      ++found;
    }
    delete[] detail;
  }
  platform::CloseInterfaceSet(set);
  StoreField(table.enumerated, std::uint8_t{1});
  LogPrintf("%s--\n", "USB2InterfaceEnumerateDevices");
}

void MonitoUSB(std::uintptr_t event, std::intptr_t record) {
  LogPrintf("%s++\n", "MonitoUSB");
  const auto* notice = reinterpret_cast<const platform::BroadcastDeviceInterface*>(record);
  // Records of other device types (volumes, ports) carry no interface name.
  const bool isInterface =
      notice != nullptr && notice->header.deviceType == platform::kDbtDevtypDeviceInterface;
  if (isInterface && event == platform::kDbtDeviceArrival) {
    HandleArrival(UpperName(*notice));
  } else if (isInterface && event == platform::kDbtDeviceRemoveComplete) {
    HandleRemoval(UpperName(*notice));
  }
  LogPrintf("%s--\n", "MonitoUSB");
}

}  // namespace quarnel

extern "C" QUARNEL_API bool TAQIO_SetUSBNotify(std::uint8_t enableLog,
                                               USBNotifyCallback usbNotifyCallback) {
  quarnel::LogPrintf("%s++\n", "TAQIO_SetUSBNotify");
  quarnel::usbNotify.store(usbNotifyCallback);
  quarnel::SetLogEnabled(enableLog);
  quarnel::LogPrintf("%s--\n", "TAQIO_SetUSBNotify");
  return true;
}
