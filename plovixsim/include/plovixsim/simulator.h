// The simulator hosted in a process: simulated adapters published as device
// nodes in a device directory, each served by a driver stand-in in front of
// its firmware. Tests host one directly; the plovixsim program hosts one for
// other processes. Every member is thread-safe.
#ifndef PLOVIXSIM_SIMULATOR_H
#define PLOVIXSIM_SIMULATOR_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plovixsim/adapter_firmware.h"

namespace plovixsim {

// What reached an adapter: a control request (IOCTL_CONTROL_WRITE) or a
// frame written to its data pipe.
enum class FrameKind { kControl, kBulk };

struct FrameRecord {
  FrameKind kind;
  Bytes bytes;
};

// Faults applied to the answer (bulk) or reply (control) of the next
// frames whose byte 0 is the armed module byte.
enum class FaultKind {
  kNone,         // clears the module's fault
  kNoAnswer,     // the answer is dropped
  kLate,         // the answer arrives delayMs later
  kShort,        // the answer loses its last byte
  kWrongModule,  // byte 0 becomes another module (check byte made to match it)
  kWrongCheck,   // the last byte is changed
  kBadConfirm,   // a one-byte answer becomes something other than the module byte
  kRemove,       // the adapter is unplugged when the frame arrives, before answering
};

// Count of a fault that stays armed until cleared.
inline constexpr int kPersistent = -1;

// "none", "no-answer", "late", "short", "wrong-module", "wrong-check",
// "bad-confirm", "remove".
std::optional<FaultKind> ParseFaultKind(const std::string& text);
const char* FaultKindName(FaultKind kind);

// What a simulator keeps, so that one serving for hours stays bounded: the
// adapters unplugged last (older ones go, firmware and frames), and per
// adapter the latest frames, within a count and their bytes together.
inline constexpr std::size_t kKeptUnpluggedAdapters = 8;
inline constexpr std::size_t kMaxFrames = 100000;
inline constexpr std::size_t kMaxFrameBytes = std::size_t{16} << 20;

// A test's view of every frame before the firmware sees it.
struct HookResult {
  enum class Action {
    kPass,     // the firmware answers as usual
    kReplace,  // `answer` is the answer; the firmware does not see the frame
    kSilence,  // no answer; the firmware does not see the frame
  };
  Action action = Action::kPass;
  Bytes answer;
  std::uint32_t delayMs = 0;  // the answer (if any) arrives this much later
};
using FrameHook = std::function<HookResult(FrameKind kind, const Bytes& frame)>;

class Simulator {
 public:
  // Serves the device directory by the library's rule ($QUARNEL_DEVICE_DIR,
  // else the per-user directory). Throws std::runtime_error when it cannot.
  Simulator();
  explicit Simulator(std::string deviceDirectory);
  ~Simulator();  // Shutdown()
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  const std::string& DeviceDirectory() const;

  // Publishes an adapter's node; its firmware runs the loader when
  // `upgrade`. Throws std::invalid_argument for a serial that is not ten
  // characters of [A-Za-z0-9-_] or that is already plugged. The firmware
  // reference stays valid until Shutdown, also after Unplug while the
  // adapter is one of the kKeptUnpluggedAdapters unplugged last.
  AdapterFirmware& Plug(const std::string& serial, bool upgrade = false);
  // Removes the adapter: every pending request fails, its connections close
  // and its node goes. False when no such adapter is plugged.
  bool Unplug(const std::string& serial);
  // A node of another USB device (vid_046d&pid_c52b); returns its name.
  std::string PlugForeign(const std::string& serial = "FOREIGN001");
  bool UnplugForeign(const std::string& serial = "FOREIGN001");

  bool IsPlugged(const std::string& serial) const;
  // True while a handle holds the adapter's exclusive open.
  bool IsOpen(const std::string& serial) const;
  // Trigger waits (IOCTL_WAIT_TRIGGER) pending at the adapter: an event
  // fired while there is none reaches no host. 0 for an unknown serial.
  std::size_t PendingTriggerWaits(const std::string& serial) const;
  std::vector<std::string> Serials() const;

  // The firmware of the plugged adapter (or of the last one unplugged under
  // this serial, while it is kept). Throws std::out_of_range for an unknown
  // serial.
  AdapterFirmware& Firmware(const std::string& serial);
  // The control requests and bulk frames the adapter received, in order:
  // the latest kMaxFrames, within kMaxFrameBytes.
  std::vector<FrameRecord> Frames(const std::string& serial) const;
  void ClearFrames(const std::string& serial);

  // Arms `kind` for the next `count` frames of `module` (kPersistent: until
  // cleared with kNone). Throws std::out_of_range for an unknown serial.
  void InjectFault(const std::string& serial, std::uint8_t module, FaultKind kind, int count = 1,
                   std::uint32_t delayMs = 0);
  // Installs (or, with an empty function, removes) the adapter's hook.
  void SetHook(const std::string& serial, FrameHook hook);
  // Answers and control replies that a fault or hook still holds back; a
  // held answer has reached the host once this no longer counts it.
  std::size_t HeldAnswers(const std::string& serial) const;

  // Unplugs everything and stops every thread of the simulator.
  void Shutdown();

  // The device node name (interface path) of an adapter.
  static std::string NodeName(const std::string& serial);
  static bool IsValidSerial(const std::string& serial);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace plovixsim

#endif  // PLOVIXSIM_SIMULATOR_H
