// The device table shared by every process that loads the library, and the
// exports that open, close and describe its slots.
//
// Slot states:
//
//   | from               | to                 | by                               |
//   |--------------------|--------------------|----------------------------------|
//   | DEV_NONE           | DEV_EXIST_UNOPENED | enumeration, arrival, CloseDevice|
//   | DEV_EXIST_UNOPENED | DEV_OPENED         | a successful open                |
//   | DEV_OPENED         | DEV_EXIST_UNOPENED | CloseDevice, CloseDeviceByNumber |
//   | DEV_OPENED         | DEV_OPENED         | an open, once the holder is gone |
//   | any                | DEV_NONE           | removal (handle and path stay)   |
//
// A handle in the table means something only in the process that opened it,
// so every slot records that process's token beside the handle. The open
// step writes the token before the handle, the close step clears the handle
// before the token; a process that does not own a slot's valid handle neither
// uses nor closes it. The exclusive open of the device path decides between
// two processes opening one slot at once: only the winner stores its handle.
// A process writes a slot's open fields only while it holds that exclusive
// open (the open step after it succeeded, the close step before it lets go),
// so the writes of two processes on one slot never interleave.
//
// The exclusive open is also the judge of a slot left DEV_OPENED by a
// process that ended without closing: when it succeeds, no living process
// holds the adapter, and the slot is opened as an unopened one would be.
#include "device_table.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "plovix_driver/driver_interface.h"
#include "trace.h"

namespace quarnel {
namespace {

// Pointer and token only: threads may still read them while static
// destructors run at process exit.
std::atomic<DeviceTable*> sharedTable{nullptr};
DeviceTable privateTable;
std::atomic<std::uint64_t> processToken{0};
std::atomic<TrigNotifyCallback> ownTrigNotify[MAX_DEVICES] = {};

constexpr std::uint8_t kNoSlot = 255;
constexpr std::uint32_t kFirstEnumerationWaitMs = 100;

DeviceTable* PrivateTable() {
  static DeviceTable* const table = [] {
    InitDeviceTable(&privateTable);
    return &privateTable;
  }();
  return table;
}

std::uint64_t NewToken() {
  std::random_device device;
  std::uint64_t token = 0;
  while (token == 0) {
    token = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }
  return token;
}

// The open operations and the serial-number query give the first
// enumeration, which runs on the message-window thread, one chance to end.
void WaitForFirstEnumeration() {
  if (LoadField(Table().enumerated) == 0) platform::Sleep(kFirstEnumerationWaitMs);
}

// Records the handle that this process's exclusive open just obtained.
void RecordOpen(std::uint8_t slot, platform::Handle handle) {
  DeviceEntry& entry = Table().entries[slot];
  StoreField(entry.ownerProcess, ThisProcess());
  StoreField(entry.hDevice, handle);
  LogPrintf("dev index = %d opened !\n", slot);
  StoreField(entry.state, static_cast<std::uint8_t>(DEV_OPENED));
}

// Clears the callback and the trigger thread's run signal, so a trigger
// thread woken by the handle's close finds nothing to call.
void StopTrigger(std::uint8_t slot) {
  DeviceEntry& entry = Table().entries[slot];
  ownTrigNotify[slot].store(nullptr);
  StoreField(entry.trigNotify, std::uintptr_t{0});
  StoreField(entry.hTrigThread, platform::kInvalidThread);
}

// Opens the slot's path exclusively; stores the handle only on success.
bool OpenSlot(std::uint8_t slot) {
  char path[DEVICE_PATH_SIZE];
  LoadPath(Table().entries[slot], path);
  LogPrintf("%s %s\n", "DEV_EXIST_UNOPENED", path);
  const platform::Handle handle = platform::CreateFile(path);
  if (handle == platform::kInvalidHandle) return false;
  RecordOpen(slot, handle);
  return true;
}

// A DEV_OPENED slot whose holder is gone: the exclusive open succeeds, and
// the slot is opened as an unopened one, with the same lines. While a living
// process holds the adapter the open fails and nothing is written. A slot
// that this process holds is never tried.
bool TakeOverSlot(std::uint8_t slot) {
  const DeviceEntry& entry = Table().entries[slot];
  if (OwnHandle(entry) != platform::kInvalidHandle) return false;
  char path[DEVICE_PATH_SIZE];
  LoadPath(entry, path);
  const platform::Handle handle = platform::CreateFile(path);
  if (handle == platform::kInvalidHandle) return false;
  LogPrintf("%s %s\n", "DEV_EXIST_UNOPENED", path);
  StopTrigger(slot);  // what the holder's close would have cleared
  RecordOpen(slot, handle);
  return true;
}

// Opens a slot that is DEV_EXIST_UNOPENED, or takes over one that is
// DEV_OPENED; any other state is not tried.
bool OpenOrTakeOver(std::uint8_t slot, std::uint8_t state) {
  if (state == DEV_EXIST_UNOPENED) return OpenSlot(slot);
  return state == DEV_OPENED && TakeOverSlot(slot);
}

// Empties the slot and then closes the handle, so that the slot is written
// only while this process still holds the adapter. A slot whose valid handle
// belongs to another process is left unchanged.
void CloseSlot(std::uint8_t slot) {
  DeviceEntry& entry = Table().entries[slot];
  const platform::Handle handle = LoadField(entry.hDevice);
  if (handle != platform::kInvalidHandle && LoadField(entry.ownerProcess) != ThisProcess()) {
    return;
  }
  StopTrigger(slot);
  StoreField(entry.hDevice, platform::kInvalidHandle);
  StoreField(entry.ownerProcess, std::uint64_t{0});
  StoreField(entry.state, static_cast<std::uint8_t>(DEV_EXIST_UNOPENED));
  if (handle != platform::kInvalidHandle) platform::CloseHandle(handle);
}

}  // namespace

void InitDeviceTable(void* memory) {
  auto* table = static_cast<DeviceTable*>(memory);
  std::memset(table, 0, sizeof *table);
  for (DeviceEntry& entry : table->entries) {
    entry.hDevice = platform::kInvalidHandle;
    entry.ownerProcess = 0;
    entry.index = 0;
    entry.trigNotify = 0;
    entry.i2cReadTimeout = DEFAULT_TIMEOUT_MS;
    entry.i2cWriteTimeout = DEFAULT_TIMEOUT_MS;
    entry.spiReadTimeout = DEFAULT_TIMEOUT_MS;
    entry.spiWriteTimeout = DEFAULT_TIMEOUT_MS;
    entry.auxReadTimeout = DEFAULT_TIMEOUT_MS;
    entry.auxWriteTimeout = DEFAULT_TIMEOUT_MS;
    entry.hTrigThread = platform::kInvalidThread;
    entry.state = DEV_NONE;
  }
  table->enumerated = 0;
}

DeviceTable& Table() {
  DeviceTable* table = sharedTable.load(std::memory_order_acquire);
  return table != nullptr ? *table : *PrivateTable();
}

void AttachDeviceTable() {
  ThisProcess();
  const char* refusal = nullptr;
  void* memory = platform::MapSharedTable(sizeof(DeviceTable), InitDeviceTable, &refusal);
  if (memory == nullptr) {
    // Said once, whatever the trace switch: other processes will not see
    // this one's adapters, nor it theirs.
    const std::string line = std::string("quarnel: the device table is not shared (") +
                             (refusal != nullptr ? refusal : "unknown reason") +
                             "); this process keeps a table of its own\n";
    std::fputs(line.c_str(), stderr);
    LogWriteDirect("%s", line.c_str());
  }
  sharedTable.store(memory != nullptr ? static_cast<DeviceTable*>(memory) : PrivateTable(),
                    std::memory_order_release);
}

void DetachDeviceTable() {
  // The pointer stays: the platform keeps the memory readable for threads
  // that still run until the process ends.
  if (sharedTable.load() != PrivateTable()) platform::UnmapSharedTable();
}

std::uint64_t ThisProcess() {
  std::uint64_t token = processToken.load();
  if (token != 0) return token;
  std::uint64_t expected = 0;
  token = NewToken();
  return processToken.compare_exchange_strong(expected, token) ? token : expected;
}

platform::Handle OwnHandle(const DeviceEntry& entry) {
  const platform::Handle handle = LoadField(entry.hDevice);
  if (handle == platform::kInvalidHandle) return platform::kInvalidHandle;
  return LoadField(entry.ownerProcess) == ThisProcess() ? handle : platform::kInvalidHandle;
}

void SetOwnTrigNotify(std::uint8_t slot, TrigNotifyCallback callback) {
  if (slot < MAX_DEVICES) ownTrigNotify[slot].store(callback);
}

TrigNotifyCallback OwnTrigNotify(std::uint8_t slot) {
  return slot < MAX_DEVICES ? ownTrigNotify[slot].load() : nullptr;
}

void LoadPath(const DeviceEntry& entry, char (&out)[DEVICE_PATH_SIZE]) {
  for (std::size_t i = 0; i < DEVICE_PATH_SIZE; ++i) {
    out[i] = std::atomic_ref<char>(const_cast<char&>(entry.devicePath[i]))
                 .load(std::memory_order_relaxed);
  }
  out[DEVICE_PATH_SIZE - 1] = '\0';
}

void StorePath(DeviceEntry& entry, const char* path) {
  std::size_t i = 0;
  for (; i < DEVICE_PATH_SIZE - 1 && path[i] != '\0'; ++i) {
    std::atomic_ref<char>(entry.devicePath[i]).store(path[i], std::memory_order_relaxed);
  }
  for (; i < DEVICE_PATH_SIZE; ++i) {
    std::atomic_ref<char>(entry.devicePath[i]).store('\0', std::memory_order_relaxed);
  }
  // Readers see the whole path once they see the slot state that the caller
  // stores next, with release order.
}

void AsciiUpper(char* text) {
  for (; *text != '\0'; ++text) {
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
  }
}

std::uint8_t FindDevIndex(const char* text) {
  LogPrintf("%s++\n", "FindDevIndex");
  std::uint8_t found = kNoSlot;
  // A missing text names no adapter.
  for (std::uint8_t slot = 0; text != nullptr && slot < MAX_DEVICES; ++slot) {
    char path[DEVICE_PATH_SIZE];
    LoadPath(Table().entries[slot], path);
    if (std::strstr(path, text) != nullptr) {
      found = slot;
      break;
    }
  }
  LogPrintf("%s--\n", "FindDevIndex");
  return found;
}

}  // namespace quarnel

using quarnel::LoadField;
using quarnel::LogPrintf;
using quarnel::StoreField;
using quarnel::Table;

extern "C" {

QUARNEL_API std::uint8_t TAQIO_OpenDevice(void) {
  LogPrintf("%s++\n", "TAQIO_OpenDevice");
  quarnel::WaitForFirstEnumeration();
  for (std::uint8_t slot = 0; slot < MAX_DEVICES; ++slot) {
    if (quarnel::OpenOrTakeOver(slot, LoadField(Table().entries[slot].state))) {
      LogPrintf("%s--\n", "TAQIO_OpenDevice");
      return slot;
    }
  }
  LogPrintf("%s--\n", "TAQIO_OpenDevice");
  return NO_DEVICE;
}

QUARNEL_API std::uint8_t TAQIO_OpenDeviceByNumber(const char* serialNo) {
  LogPrintf("%s++\n", "TAQIO_OpenDeviceByNumber");
  quarnel::WaitForFirstEnumeration();
  std::uint8_t result = NO_DEVICE;
  const std::uint8_t slot = quarnel::FindDevIndex(serialNo);
  if (slot != quarnel::kNoSlot) {
    quarnel::DeviceEntry& entry = Table().entries[slot];
    const std::uint8_t state = LoadField(entry.state);
    if (quarnel::OpenOrTakeOver(slot, state)) {
      StoreField(entry.index, slot);
      result = slot;
    } else if (state == DEV_EXIST_UNOPENED) {
      LogPrintf("%s %s\n", "INVALID_HANDLE_VALUE", serialNo);
    } else {
      LogPrintf("%s has opened\n", serialNo);
    }
  }
  LogPrintf("%s--\n", "TAQIO_OpenDeviceByNumber");
  return result;
}

QUARNEL_API bool TAQIO_CloseDevice(std::uint8_t deviceIndex) {
  LogPrintf("Plovix[%d] %s++\n", deviceIndex, "TAQIO_CloseDevice");
  if (deviceIndex < MAX_DEVICES) quarnel::CloseSlot(deviceIndex);
  LogPrintf("Plovix[%d] %s--\n", deviceIndex, "TAQIO_CloseDevice");
  return true;
}

QUARNEL_API bool TAQIO_CloseDeviceByNumber(const char* serialNo) {
  LogPrintf("%s++\n", "TAQIO_CloseDeviceByNumber");
  const std::uint8_t slot = quarnel::FindDevIndex(serialNo);
  if (slot < MAX_DEVICES) {
    if (LoadField(Table().entries[slot].state) == DEV_OPENED) {
      quarnel::CloseSlot(slot);
    } else {
      LogPrintf("%s has close\n", serialNo);
    }
  }
  LogPrintf("%s--\n", "TAQIO_CloseDeviceByNumber");
  return true;
}

QUARNEL_API std::uint8_t TAQIO_GetMaxNumofDev(void) {
  LogPrintf("%s++\n", "TAQIO_GetMaxNumofDev");
  LogPrintf("%s--\n", "TAQIO_GetMaxNumofDev");
  return MAX_DEVICES;
}

QUARNEL_API std::uint8_t TAQIO_GetSerialNo(std::uint8_t deviceIndex, char* serialNo) {
  LogPrintf("Plovix[%d] %s++\n", deviceIndex, "TAQIO_GetSerialNo");
  std::uint8_t result = DEV_NONE;
  if (deviceIndex < MAX_DEVICES) {
    quarnel::WaitForFirstEnumeration();
    // Without a buffer the state is still reported; nothing is written.
    if (serialNo != nullptr) serialNo[SERIAL_NO_LEN] = '\0';
    const quarnel::DeviceEntry& entry = Table().entries[deviceIndex];
    result = LoadField(entry.state);
    if (result != DEV_NONE && serialNo != nullptr) {
      char path[DEVICE_PATH_SIZE];
      quarnel::LoadPath(entry, path);
      const char* product = std::strstr(path, plovix_driver::kProductIdentity);
      if (product != nullptr) {
        // The serial number follows the product identifier and one separator;
        // a path that ends sooner ends the text with it.
        const std::size_t productLength = std::strlen(plovix_driver::kProductIdentity);
        const char* serial = product + productLength;
        if (*serial != '\0') ++serial;
        std::size_t i = 0;
        for (; i < SERIAL_NO_LEN && serial[i] != '\0'; ++i) serialNo[i] = serial[i];
        if (i < SERIAL_NO_LEN) serialNo[i] = '\0';
        quarnel::AsciiUpper(serialNo);
      } else {
        std::memcpy(serialNo, "----------", SERIAL_NO_LEN);
      }
    }
  }
  LogPrintf("Plovix[%d] %s--\n", deviceIndex, "TAQIO_GetSerialNo");
  return result;
}

QUARNEL_API const char* TAQIO_GetDevicePath(std::uint8_t deviceIndex) {
  LogPrintf("Plovix[%d] %s++\n", deviceIndex, "TAQIO_GetDevicePath");
  LogPrintf("Plovix[%d] %s--\n", deviceIndex, "TAQIO_GetDevicePath");
  if (deviceIndex >= MAX_DEVICES) return nullptr;
  const quarnel::DeviceEntry& entry = Table().entries[deviceIndex];
  if (LoadField(entry.state) == DEV_NONE) return nullptr;
  return entry.devicePath;
}

}  // extern "C"
