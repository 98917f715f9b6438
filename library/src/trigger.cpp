// Trigger input: the per-device trigger thread and the four trigger
// exchanges.
//
// Control requests (control channel, CONTROL_WAIT_MS per step):
//
//   export               request        reply
//   TAQIO_TrigSetConfig  8E 12 edge     none
//   TAQIO_TrigGetConfig  8E 13          8E edge 72
//   TAQIO_WaitForTrig    8E 20          none   (arm)
//   TAQIO_ExitTrig       8E 21          none   (disarm)
//
// Trigger thread (TrigFunction), one per TAQIO_SetTrigNotify call:
//
//   while hTrigThread != invalid:
//     wait on IOCTL_WAIT_TRIGGER (4-byte TrigEvent, no time limit)
//     failed to start, or the event wait failed  -> leave
//     completed (at once or after pending)       -> call trigNotify(index,
//                                                   event) if still set
//
// The callback called is the one this process recorded for the slot in its
// own memory; the table's trigNotify field is written for other readers but
// never called, since every process of the table can write it.
//
// Closing the device clears trigNotify and sets hTrigThread to invalid
// before it closes the handle; the close ends the pending wait, so the
// thread wakes, finds no callback and leaves at the loop test. Every field
// shared with other threads is read afresh through LoadField.
#include <atomic>
#include <cstdint>

#include "channels.h"
#include "operation_support.h"
#include "plovix_driver/driver_interface.h"

namespace quarnel {
namespace {

// Stands in hTrigThread from before the thread starts until its token is
// known, so that the new thread never finds the stop value at its first test.
constexpr platform::Thread kThreadStarting = 0;

// The callback this process gave the slot, while the slot is this
// process's open device.
TrigNotifyCallback OwnCallback(const DeviceEntry& entry) {
  const DeviceTable& table = Table();
  if (&entry < table.entries || &entry >= table.entries + MAX_DEVICES) return nullptr;
  if (LoadField(entry.ownerProcess) != ThisProcess()) return nullptr;
  return OwnTrigNotify(static_cast<std::uint8_t>(&entry - table.entries));
}

// Issues one trigger wait and blocks until it has ended. False when the
// wait could not be started or its event could not be waited on; the
// request has then ended before this returns.
bool AwaitTrigger(platform::Handle handle, platform::Event event, platform::Overlapped& overlapped,
                  std::uint32_t& value) {
  overlapped = platform::Overlapped{};
  overlapped.event = event;
  if (platform::DeviceIoControl(handle, plovix_driver::IOCTL_WAIT_TRIGGER, nullptr, 0, &value,
                                sizeof value, &overlapped)) {
    // A wait that completes at once carries an event like one that pended.
    return true;
  }
  LogPrintf("%s--\n", "one");
  if (platform::LastError() != plovix_driver::kErrorIoPending) return false;
  if (platform::WaitForSingleObject(event, platform::kInfinite) != platform::kWaitObject0) {
    std::uint32_t count = 0;
    platform::CancelIoEx(handle, &overlapped);
    platform::GetOverlappedResult(handle, &overlapped, &count, true);
    return false;
  }
  return true;
}

void TrigFunction(void* arg) {
  DeviceEntry& entry = *static_cast<DeviceEntry*>(arg);
  LogPrintf("Plovix[%d] %s++\n", static_cast<int>(LoadField(entry.index)), "TrigFunction");
  const platform::Event event = platform::CreateEvent();
  platform::Overlapped overlapped{};
  std::uint32_t value = 0;
  while (LoadField(entry.hTrigThread) != platform::kInvalidThread) {
    const platform::Handle handle = OwnHandle(entry);
    LogPrintf("handle = %x--\n", handle);
    if (event == platform::kNoEvent || !AwaitTrigger(handle, event, overlapped, value)) {
      LogPrintf("%s fail\n", "DeviceIoControl!");
      break;
    }
    LogPrintf("%s\n", "Trigged!");
    if (TrigNotifyCallback callback = OwnCallback(entry)) callback(LoadField(entry.index), value);
    platform::ResetEvent(event);
  }
  if (event != platform::kNoEvent) platform::CloseEvent(event);
  LogPrintf("Plovix[%d] %s--\n", static_cast<int>(LoadField(entry.index)), "TrigFunction");
}

// Arming and disarming: one request, with a failure line.
bool SendTrigCommand(std::uint8_t deviceIndex, const char* name, std::uint8_t sub) {
  const std::uint8_t request[2] = {MOD_TRIG, sub};
  return SendSetting(deviceIndex, name, request, sizeof request, "DeviceControlWrite fail");
}

}  // namespace
}  // namespace quarnel

using namespace quarnel;

extern "C" {

QUARNEL_API bool TAQIO_SetTrigNotify(std::uint8_t deviceIndex, TrigNotifyCallback trigNotify) {
  static const char kName[] = "TAQIO_SetTrigNotify";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  DeviceEntry& entry = Table().entries[deviceIndex];
  // A device that another process holds open keeps that process's callback
  // and thread; this call changes nothing there.
  if (LoadField(entry.hDevice) != platform::kInvalidHandle &&
      OwnHandle(entry) == platform::kInvalidHandle) {
    TraceExit(deviceIndex, kName);
    return true;
  }
  SetOwnTrigNotify(deviceIndex, trigNotify);
  StoreField(entry.trigNotify, reinterpret_cast<std::uintptr_t>(trigNotify));
  StoreField(entry.index, deviceIndex);
  StoreField(entry.hTrigThread, kThreadStarting);
  const platform::Thread thread = platform::BeginThread(&TrigFunction, &entry);
  if (thread == platform::kInvalidThread) {
    StoreField(entry.hTrigThread, platform::kInvalidThread);
    LogPrintf("%s \n", "_beginthreadex fail");
  } else {
    // A close that ran meanwhile has already asked the thread to stop.
    std::uint32_t expected = kThreadStarting;
    std::atomic_ref<std::uint32_t>(entry.hTrigThread)
        .compare_exchange_strong(expected, thread, std::memory_order_acq_rel);
  }
  TraceExit(deviceIndex, kName);
  return true;
}

QUARNEL_API bool TAQIO_TrigSetConfig(std::uint8_t deviceIndex, std::uint8_t edge) {
  const std::uint8_t request[3] = {MOD_TRIG, SUB_SET_CONFIG, edge};
  return SendSetting(deviceIndex, "TAQIO_TrigSetConfig", request, sizeof request, nullptr);
}

QUARNEL_API bool TAQIO_TrigGetConfig(std::uint8_t deviceIndex, std::uint8_t* edge) {
  static const char kName[] = "TAQIO_TrigGetConfig";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const std::uint8_t request[2] = {MOD_TRIG, SUB_GET_CONFIG};
  std::uint8_t reply[3] = {};
  if (!QueryDevice(deviceIndex, request, sizeof request, reply, sizeof reply,
                   {kControlWriteFailed, kName, kControlReadFailed, kName})) {
    return false;
  }
  *edge = reply[1];
  TraceExit(deviceIndex, kName);
  return true;
}

QUARNEL_API bool TAQIO_WaitForTrig(std::uint8_t deviceIndex) {
  return SendTrigCommand(deviceIndex, "TAQIO_WaitForTrig", SUB_START);
}

QUARNEL_API bool TAQIO_ExitTrig(std::uint8_t deviceIndex) {
  return SendTrigCommand(deviceIndex, "TAQIO_ExitTrig", SUB_STOP);
}

}  // extern "C"
