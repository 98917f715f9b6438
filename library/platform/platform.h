// The library's only view of the operating system. The core (library/src)
// calls nothing else; one implementation per OS lives beside this file
// (posix/ here) and the build picks it.
//
// The operations keep the shape the adapter's driver contract is written in:
// handles are 32-bit values meaningful only in the process that made them,
// requests on a device handle are overlapped (they may complete at once or
// stay pending until their event is signalled), and every pending request
// can be cancelled. Error codes are translated to the driver's status
// numbers (plovix_driver/status.h) in one place at the platform edge, so
// traces read the same on every OS.
#ifndef QUARNEL_PLATFORM_H
#define QUARNEL_PLATFORM_H

#include <cstddef>
#include <cstdint>

#include "plovix_driver/status.h"

namespace quarnel::platform {

// ---------------------------------------------------------------- errors

// Error code of the calling thread's last failed (or pending) operation.
// Any thread may call it; it reads only the caller's own value.
std::uint32_t LastError();

// --------------------------------------------------------------- handles

using Handle = std::uint32_t;
inline constexpr Handle kInvalidHandle = 0xFFFFFFFFu;
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

// -------------------------------------------------------- load and unload

// The core's entry point, called by the platform's load hooks: reason
// kProcessAttach once when the library is loaded into a process (before any
// export can be called), kProcessDetach once when it is unloaded or the
// process exits normally. Defined by the core.
inline constexpr std::uint32_t kProcessDetach = 0;
inline constexpr std::uint32_t kProcessAttach = 1;
void LibraryEntry(std::uint32_t reason);

// ------------------------------------------------------ shared device table

// Maps the device table of this process's device namespace (see
// DeviceDirectory). Every process of the same user and namespace maps the
// same memory; it is private to the user: a directory that is not the
// user's own or that group or others can write, and a table or lock file
// that is not a regular file of the user's with mode 0600, are never
// shared. When no process has it mapped, it is created afresh and `init`
// fills it before any other process can see it; a table of the wrong size
// is filled afresh as well. Returns null when the memory cannot be had,
// with the reason in `*refusal` (text that stays valid); the caller then
// works on a private table of its own. Called once, at process attach.
void* MapSharedTable(std::size_t size, void (*init)(void* table), const char** refusal = nullptr);

// Drops this process's mapping; the last process to drop it removes the
// table, so the next process to map it starts from the initial values.
// Called once, at process detach. The memory stays readable by threads that
// still run until the process ends.
void UnmapSharedTable();

// ------------------------------------------------------------ namespace

// The directory of device nodes: $QUARNEL_DEVICE_DIR, or a per-user
// directory (mode 0700) when it is unset: $XDG_RUNTIME_DIR/quarnel, else
// /tmp/quarnel-<uid>. Created if missing. The same directory selects the
// shared device table. Resolved once per process; null when no usable
// directory can be had (a default one that is a symlink or owned by another
// user is refused), and then no adapter is ever present.
const char* DeviceDirectory();

// --------------------------------------------------------- enumeration

// Present device interfaces of the USB device class, listed in the order the
// adapters arrived. The set is a snapshot taken by OpenInterfaceSet.
struct InterfaceSet;

// Null when the interfaces cannot be listed at all.
InterfaceSet* OpenInterfaceSet();
// True while `index` names an interface of the set; false past the end.
bool EnumInterface(InterfaceSet* set, std::uint32_t index);
// Asks for the size of the interface's detail (its NUL-terminated path) with
// no buffer. Fails in the normal case with kErrorInsufficientBuffer and
// `*size` set; any other error means the detail cannot be read.
bool InterfaceDetailSize(InterfaceSet* set, std::uint32_t index, std::uint32_t* size);
// Copies the NUL-terminated interface path into `buffer` of `size` bytes.
bool InterfaceDetail(InterfaceSet* set, std::uint32_t index, char* buffer, std::uint32_t size);
void CloseInterfaceSet(InterfaceSet* set);

// ------------------------------------------- hidden window and notices

// A minimal window-message service: one message queue per thread, windows
// owned by the thread that created them, and device notices delivered to a
// registered window as kWmDeviceChange messages.
using Window = std::uint32_t;
inline constexpr Window kNoWindow = 0;

inline constexpr std::uint32_t kWmCreate = 0x0001;
inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmClose = 0x0010;
inline constexpr std::uint32_t kWmQuit = 0x0012;
inline constexpr std::uint32_t kWmDeviceChange = 0x0219;

inline constexpr std::uintptr_t kDbtDeviceArrival = 0x8000;
inline constexpr std::uintptr_t kDbtDeviceRemoveComplete = 0x8004;
inline constexpr std::uint32_t kDbtDevtypVolume = 2;
inline constexpr std::uint32_t kDbtDevtypDeviceInterface = 5;

struct Guid {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};
// {A5DCBF10-6530-11D2-901F-00C04FB951ED}
inline constexpr Guid kGuidDevInterfaceUsbDevice = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// Notice records, laid out as the system's broadcast records: every record
// starts with the header; only kDbtDevtypDeviceInterface records carry a
// class and a NUL-terminated interface name.
struct BroadcastHeader {
  std::uint32_t size;        // whole record, bytes
  std::uint32_t deviceType;  // kDbtDevtyp...
  std::uint32_t reserved;
};
struct BroadcastDeviceInterface {
  BroadcastHeader header;
  Guid classGuid;
  char name[1];  // NUL-terminated interface path; the record extends past it
};

using WindowProc = std::intptr_t (*)(Window window, std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam);

struct Message {
  Window window;
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

// Registers a window class for this process. False when the name is taken.
bool RegisterWindowClass(const char* className, WindowProc proc);
// Creates a window of a registered class owned by the calling thread. Its
// procedure receives kWmCreate before this returns. kNoWindow on failure.
Window CreateWindow(const char* className, const char* caption);
void ShowWindowHidden(Window window);
// Minimises the window; it stays alive and keeps receiving messages.
void MinimizeWindow(Window window);
// Blocks until a message for the calling thread's windows arrives. False
// when the message is kWmQuit. A kWmDeviceChange message's lParam points at
// a broadcast record that stays valid until the next GetMessage call.
bool GetMessage(Message* message);
std::intptr_t DispatchMessage(const Message& message);
std::intptr_t DefWindowProc(Window window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam);
void PostQuitMessage(int exitCode);
// Starts delivering device-interface arrival and removal notices of the
// interface class to the window, in the order the system reports them, for
// the life of the process. False when no notices can be had.
bool RegisterDeviceNotification(Window window, const Guid& interfaceClass);

// --------------------------------------------------------------- events

// Manual-reset events, process-local.
using Event = std::uint32_t;
inline constexpr Event kNoEvent = 0;
inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitTimeout = 258;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;

Event CreateEvent();  // manual reset, unsignalled; kNoEvent on failure
void SetEvent(Event event);
void ResetEvent(Event event);
// Blocks up to `ms` (kInfinite: no limit); kWaitObject0, kWaitTimeout or
// kWaitFailed (not an event). Any thread may wait. A waiter sleeps at once:
// it does not watch the event first, which measured slower on a loaded
// machine than the wake-up it saves.
std::uint32_t WaitForSingleObject(Event event, std::uint32_t ms);
void CloseEvent(Event event);

// --------------------------------------------------------- device files

// The record of one overlapped request. The caller zeroes it, sets `event`
// and keeps it (and the request's buffers) alive until the request has
// ended: completed at once, completed after pending, or cancelled and waited
// for. `internal` belongs to the platform. A pending request moves on while
// some thread waits for a request of its handle (WaitForSingleObject on the
// event, or GetOverlappedResult with wait): the POSIX platform has no thread
// of its own, and the waiting thread reads the driver's replies itself,
// ending every request they complete, its own and others'.
struct Overlapped {
  Event event;
  std::uint64_t internal;
};

// Opens a device interface path for exclusive overlapped use. A second open
// of the same adapter, by any process, fails with kErrorAccessDenied while
// the first handle is open; a path that names no present adapter fails with
// kErrorFileNotFound. kInvalidHandle on failure.
Handle CreateFile(const char* path);

// Closes a device handle. Every request still pending on it ends (its event
// is signalled, its result is kErrorOperationAborted). Returns false for a
// value that is not an open device handle of this process; such a value is
// left alone.
bool CloseHandle(Handle handle);

// Driver I/O control on a device handle. Returns true when the request
// completed at once. Otherwise false with LastError() kErrorIoPending (the
// request runs; its event is signalled when it ends) or another error (the
// request never started: kErrorInvalidHandle, or kErrorDeviceNotConnected /
// kErrorOperationAborted on a handle whose adapter was removed). `out` must
// stay valid until the request ended; it is written only while the request
// is pending, never after its end. The event is reset when the request
// starts. The POSIX driver never completes a request at once.
bool DeviceIoControl(Handle handle, std::uint32_t code, const void* in, std::uint32_t inLength,
                     void* out, std::uint32_t outLength, Overlapped* overlapped);
// Writes one frame to the data pipe; same completion rules. It ends once
// the firmware has the whole frame; the frame is copied before the call
// returns.
bool WriteFile(Handle handle, const void* data, std::uint32_t length, Overlapped* overlapped);
// Reads one answer of the data pipe, cut to `length` bytes; same
// completion rules. The pipe keeps the adapter's answers in order on the
// host: with one waiting, the read has ended (its event set) by the time it
// returns pending; else it stays pending until the next answer arrives. An
// answer the firmware gives at once comes right behind the end of the write
// that caused it: a small one (up to a few KiB) is waiting by the time the
// write has ended; a large one may still arrive while the read waits, and
// then goes straight into the read's buffer when that can hold it.
// Cancelling a pending read ends it at once (the I/O of another thread may
// first have to let go of its buffer); an answer arriving later waits for
// the next read. Closing the handle or removing
// the adapter ends it, as any request. `*count` is set to 0.
bool ReadFile(Handle handle, void* buffer, std::uint32_t length, std::uint32_t* count,
              Overlapped* overlapped);
// Discards the data pipe's answers that have reached this side and that no
// read has taken, as a driver's pipe flush does; a read that waits stays
// waiting, and an answer arriving later is queued as usual. Does not block.
// False with kErrorInvalidHandle for a value that is no open handle.
bool FlushPipe(Handle handle);
// The outcome of an ended request: true when it succeeded, with `*count` its
// byte count; false with LastError() set. With `wait`, blocks until the
// request has ended; without, fails with kErrorIoPending while it runs.
// Works also after the handle was closed (the close ended the request).
bool GetOverlappedResult(Handle handle, Overlapped* overlapped, std::uint32_t* count, bool wait);
// Asks the driver to end the request early (null: every request of the
// handle). Returns at once; the request ends (event signalled,
// kErrorOperationAborted unless it had completed already) shortly after,
// and the caller must wait for that end with GetOverlappedResult(wait)
// before releasing anything. False with kErrorNotFound when the request has
// ended already, kErrorInvalidHandle for a value that is no open handle.
bool CancelIoEx(Handle handle, Overlapped* overlapped);

// ------------------------------------------------------------- threads

using Thread = std::uint32_t;
inline constexpr Thread kInvalidThread = 0xFFFFFFFFu;

// Starts a detached thread running `body(arg)`. Returns a process-local
// token, never kInvalidThread on success; kInvalidThread when no thread
// could be started.
Thread BeginThread(void (*body)(void* arg), void* arg);

void Sleep(std::uint32_t ms);

}  // namespace quarnel::platform

#endif  // QUARNEL_PLATFORM_H
