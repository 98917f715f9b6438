// The driver stand-in of one simulated adapter: serves the connections made
// to its device node (wire in plovix_driver/wire.h) and hands
// control requests and data-pipe frames to the adapter's firmware.
//
//   request              completes
//   -------------------  ---------------------------------------------------
//   OPEN                 at once: OK, or BUSY while another connection holds
//                        the open, or gone after removal; then the answers
//                        that came while nobody had the adapter open
//   IOCTL_CONTROL_WRITE  once the firmware has the request; its reply (or
//                        none) becomes the latest control reply
//   IOCTL_CONTROL_READ   with the latest control reply; pending while there
//                        is none
//   IOCTL_WAIT_TRIGGER   with the next firmware event, 4 bytes little-endian,
//                        to every pending wait
//   IOCTL_DRIVER_VERSION at once with the driver's "version;date" text
//   other codes          at once, failed (kErrorInvalidFunction)
//   pipe WRITE           once the firmware has the frame; its answer goes
//                        to the host unsolicited (the pipe's buffer is the
//                        host's), in order, as soon as it exists: in the
//                        same message as the write's completion and right
//                        behind it when it exists at once
//   CANCEL(id)           ends that request aborted, if it is still pending
//
// Removal ends every pending request failed (kErrorDeviceNotConnected) and
// closes every connection. Locks: firmwareMutex_ (one frame at a time into
// the firmware) may be taken before mutex_ (all other state), never after.
#ifndef PLOVIXSIM_DRIVER_ADAPTER_DRIVER_H
#define PLOVIXSIM_DRIVER_ADAPTER_DRIVER_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/faults.h"
#include "driver/scheduler.h"
#include "plovixsim/adapter_firmware.h"
#include "plovixsim/simulator.h"

namespace plovixsim::driver {

// The driver's own version text, answered to IOCTL_DRIVER_VERSION.
inline constexpr const char* kDriverVersionText = "PLOVIXSIM_DRV_1.00;Dec 21 2026";

class AdapterDriver {
 public:
  // `requestRemoval` is called (on a connection thread) when a kRemove
  // fault fires; it must unplug the adapter from another thread.
  AdapterDriver(std::string serial, bool upgrade, std::function<void()> requestRemoval);
  ~AdapterDriver();
  AdapterDriver(const AdapterDriver&) = delete;
  AdapterDriver& operator=(const AdapterDriver&) = delete;

  const std::string& serial() const { return serial_; }
  AdapterFirmware& firmware() { return firmware_; }

  // Takes over an accepted connection.
  void Serve(int fd);
  // Unplug: ends everything pending, closes the connections, refuses new ones.
  void Remove();

  bool IsOpen() const;
  std::size_t PendingTriggerWaits() const;
  std::vector<FrameRecord> Frames() const;
  void ClearFrames();
  void InjectFault(std::uint8_t module, FaultKind kind, int count, std::uint32_t delayMs);
  void SetHook(FrameHook hook);
  std::size_t HeldAnswers() const { return scheduler_.Outstanding(); }

 private:
  struct Connection;
  struct Pending {
    std::shared_ptr<Connection> connection;
    std::uint32_t id;
    std::uint32_t outLength;
  };

  void ConnectionLoop(std::shared_ptr<Connection> connection);
  bool Open(const std::shared_ptr<Connection>& connection);
  void Closed(const std::shared_ptr<Connection>& connection);
  void Dispatch(const std::shared_ptr<Connection>& connection, std::uint32_t type, std::uint32_t id,
                std::uint32_t code, const Bytes& in, std::uint32_t outLength);
  void ControlWrite(const std::shared_ptr<Connection>& connection, std::uint32_t id,
                    const Bytes& request);
  void BulkWrite(const std::shared_ptr<Connection>& connection, std::uint32_t id,
                 const Bytes& frame);
  // Runs a frame past the record, hook, faults and firmware. False when the
  // frame removes the adapter (no answer, no completion).
  bool Process(FrameKind kind, const Bytes& frame, std::optional<Bytes>* answer,
               std::uint32_t* delayMs);
  void SetControlReply(std::optional<Bytes> reply, std::uint64_t generation);
  void QueueAnswer(Bytes answer);
  void DeliverEvent(std::uint32_t trigEvent);
  void Cancel(const std::shared_ptr<Connection>& connection, std::uint32_t id);
  void Reap();

  // Sends one completion; caller holds mutex_.
  static void Complete(Connection& connection, std::uint32_t id, std::uint32_t status,
                       std::uint32_t count, const std::uint8_t* data, std::uint32_t length);
  // Sends one pipe answer unsolicited to the host; caller holds mutex_.
  static void Push(Connection& connection, const Bytes& answer);
  // The completion of the pipe write `id`, then Push, in one message;
  // caller holds mutex_.
  static void CompleteAndPush(Connection& connection, std::uint32_t id, std::uint32_t written,
                              const Bytes& answer);

  const std::string serial_;
  const std::function<void()> requestRemoval_;
  AdapterFirmware firmware_;
  std::mutex firmwareMutex_;

  mutable std::mutex mutex_;
  bool removed_ = false;
  std::shared_ptr<Connection> owner_;  // holds the exclusive open
  std::vector<std::shared_ptr<Connection>> connections_;
  std::optional<Bytes> latestReply_;
  std::uint64_t replyGeneration_ = 0;
  std::deque<Bytes> answers_;  // pipe answers that came while nobody had the open
  std::deque<Pending> controlReads_;
  std::deque<Pending> triggerWaits_;
  std::deque<FrameRecord> frames_;  // the latest, within kMaxFrames and kMaxFrameBytes
  std::size_t frameBytes_ = 0;      // bytes of the frames in frames_
  FaultTable faults_;
  FrameHook hook_;

  Scheduler scheduler_;  // late answers; stopped before the state above goes
};

}  // namespace plovixsim::driver

#endif  // PLOVIXSIM_DRIVER_ADAPTER_DRIVER_H
