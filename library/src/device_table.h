// The device table shared by every process that loads the library (see
// platform::MapSharedTable): MAX_DEVICES slots and the `enumerated` flag.
// There is no lock; fields that other threads read while one writes are
// accessed through the atomic helpers below.
#ifndef QUARNEL_DEVICE_TABLE_H
#define QUARNEL_DEVICE_TABLE_H

#include <atomic>
#include <cstdint>

#include "platform/platform.h"
#include "quarnel.h"

namespace quarnel {

struct DeviceEntry {
  std::uint32_t hDevice;       // handle of the opening process, or invalid
  std::uint64_t ownerProcess;  // token of the process that owns hDevice, 0 for none
  std::uint8_t index;          // the slot's own number, for the trigger thread
  std::uintptr_t trigNotify;   // the owner's TrigNotifyCallback value; never called
  std::uint16_t i2cReadTimeout;
  std::uint16_t i2cWriteTimeout;
  std::uint16_t spiReadTimeout;
  std::uint16_t spiWriteTimeout;
  std::uint16_t auxReadTimeout;
  std::uint16_t auxWriteTimeout;
  std::uint32_t hTrigThread;          // running trigger thread; invalid = none or stop
  char devicePath[DEVICE_PATH_SIZE];  // upper case, NUL-terminated; kept after removal
  std::uint8_t state;                 // DEV_NONE, DEV_EXIST_UNOPENED, DEV_OPENED
};

struct DeviceTable {
  DeviceEntry entries[MAX_DEVICES];
  std::uint8_t enumerated;  // 1 once the first enumeration ran or failed for good
};

// Fills a table with its initial values (handles invalid, time-outs
// DEFAULT_TIMEOUT_MS, paths empty, DEV_NONE, enumerated 0).
void InitDeviceTable(void* table);

// The process's view of the table; valid from process attach on.
DeviceTable& Table();
// Maps the shared table (or a private one when sharing fails). Attach only.
void AttachDeviceTable();
void DetachDeviceTable();

// A token unique to this process, never 0; recorded with every handle it
// stores in the table.
std::uint64_t ThisProcess();

// The slot's handle when this process owns it, else the invalid handle value:
// a handle stored by another process is never used here.
platform::Handle OwnHandle(const DeviceEntry& entry);

// The trigger callback that this process gave the slot, kept in this
// process's own memory: the table's trigNotify field can be written by any
// process of the table, so a value read from it is never called.
void SetOwnTrigNotify(std::uint8_t slot, TrigNotifyCallback callback);
TrigNotifyCallback OwnTrigNotify(std::uint8_t slot);

// The first slot, 0 to 9, whose devicePath contains `text`, whatever its
// state; 255 when none does. An empty text matches slot 0, a null text none.
std::uint8_t FindDevIndex(const char* text);

// The slot's path, copied byte by byte so that a reader never races the
// message-window thread that rewrites it; `out` is always NUL-terminated.
void LoadPath(const DeviceEntry& entry, char (&out)[DEVICE_PATH_SIZE]);
// Stores `path` (at most DEVICE_PATH_SIZE - 1 characters, NUL-terminated).
void StorePath(DeviceEntry& entry, const char* path);

// Upper-cases ASCII letters in place; other bytes are left as they are.
void AsciiUpper(char* text);

template <typename T>
T LoadField(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}
template <typename T>
void StoreField(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

}  // namespace quarnel

#endif  // QUARNEL_DEVICE_TABLE_H
