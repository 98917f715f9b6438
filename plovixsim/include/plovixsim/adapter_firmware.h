// The adapter's firmware stand-in: answers every frame of the adapter's
// protocol from its device models (I2C slaves, SPI part, pins, ADC, PWM,
// chip enable, trigger input, loader). The driver stand-in hands it control
// requests and data-pipe frames, one at a time per adapter.
//
// Every method may be called from any thread; the models sit behind one
// mutex, and the event sink is called without it held.
#ifndef PLOVIXSIM_ADAPTER_FIRMWARE_H
#define PLOVIXSIM_ADAPTER_FIRMWARE_H

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plovixsim {

using Bytes = std::vector<std::uint8_t>;

// What the adapter's state looks like from outside, for tests and displays.
struct AdapterSnapshot {
  std::uint8_t workMode = 0;                // 2 normal, 1 loader
  std::uint8_t i2cRate = 0;                 // I2C rate index
  std::uint8_t i2cAddress = 0;              // configured slave address
  std::uint8_t spiConfig = 0;               // SpiConfigByte
  std::size_t spiSlavePending = 0;          // slave bytes not yet fetched
  std::uint8_t gpioDirection = 0;           // 1 = input
  std::uint8_t gpioDriven = 0;              // output latch
  std::uint8_t gpioLevels = 0;              // what a GPIO read reports
  bool ce = false;                          // chip enable on
  bool pwmRunning = false;                  // PWM outputs toggle
  std::uint8_t pwmFrequencyIndex = 0;       // 0 "1K" ... 10 "100K"
  std::uint8_t pwmChannelCount = 0;         // outputs in use, 0 to 4
  std::array<std::uint16_t, 4> pwmDuty{};   // tenths of a percent
  std::uint8_t adcChannelMask = 0;          // bit n enables CH n+1
  std::array<std::uint8_t, 4> adcInputs{};  // positive << 4 | negative
  std::uint8_t trigEdge = 0;                // 0 rising, 1 falling
  bool trigArmed = false;                   // the next edge fires
};

class AdapterFirmware {
 public:
  // workMode: WORK_MODE_NORMAL (2) or WORK_MODE_UPGRADE (1, the loader).
  explicit AdapterFirmware(std::uint8_t workMode);
  ~AdapterFirmware();
  AdapterFirmware(const AdapterFirmware&) = delete;
  AdapterFirmware& operator=(const AdapterFirmware&) = delete;

  // A control request (IOCTL_CONTROL_WRITE). Returns the reply that the next
  // IOCTL_CONTROL_READ fetches, or nullopt for a command without a reply.
  std::optional<Bytes> Control(const Bytes& request);
  // A frame written to the data pipe. Returns the answer queued for the next
  // pipe read, or nullopt when the frame has no answer.
  std::optional<Bytes> Bulk(const Bytes& frame);

  // Where trigger events (TrigEvent values) go. The firmware calls it
  // without holding its own lock, from the thread that caused the event.
  using EventSink = std::function<void(std::uint32_t trigEvent)>;
  void SetEventSink(EventSink sink);

  std::uint8_t WorkMode() const;
  // "version;date", at most 48 bytes.
  std::string VersionText() const;

  // --- Bench setup. `error` (optional) receives the reason of a refusal.
  // A 24Cxx EEPROM of chip type 0..12 at `address` (8-bit form).
  bool AttachEeprom(int chipType, std::uint8_t address, std::string* error = nullptr);
  // A 256-register slave at `address`.
  bool AttachRegisterSlave(std::uint8_t address, std::string* error = nullptr);
  // Removes the I2C slave answering `address`.
  bool DetachI2c(std::uint8_t address);
  // An SPI flash by marking or size ("W25Q16", "2M"); datasheet busy times
  // when `realisticTiming`, else none.
  bool AttachSpiFlash(const std::string& partOrSize, bool realisticTiming,
                      std::string* error = nullptr);
  // The same WIP time after every program, erase and status write.
  bool SetSpiFlashBusyTime(std::chrono::microseconds each);
  // The flash's WIP bit held set (a part that never becomes ready) or freed.
  bool SetSpiFlashStuckBusy(bool stuck);
  // MOSI back to MISO (the state when nothing else is attached).
  void AttachSpiLoopback();
  std::string Describe() const;

  // --- Device contents. `address`: any address the I2C slave answers.
  std::optional<Bytes> I2cContents(std::uint8_t address) const;
  // The size of those contents, without copying them; nullopt as above.
  std::optional<std::size_t> I2cContentsSize(std::uint8_t address) const;
  bool SetI2cContents(std::uint8_t address, std::uint32_t offset, const Bytes& bytes);
  std::optional<Bytes> FlashContents() const;
  std::optional<std::size_t> FlashContentsSize() const;
  bool SetFlashContents(std::uint32_t offset, const Bytes& bytes);
  Bytes FirmwareImage() const;

  // --- The outside world.
  // Levels applied to the pins (GpioPinMask); inputs read them.
  void SetPinLevels(std::uint8_t levels);
  // Voltage applied to pin 0 (J7-03) ... 7 (J7-10), 0 to 3300 mV.
  bool SetPinVoltage(int pin, int millivolts);
  void SetTemperature(double celsius);
  // An edge (0 rising, 1 falling) on the trigger input; true when it fired.
  bool InjectTriggerEdge(std::uint8_t edge);
  // Bytes clocked in by an outside master; false when not in slave mode.
  bool PushSpiSlaveBytes(const Bytes& bytes);
  // The erase of the next firmware sector fails.
  void InjectEraseFailure();
  void SetWorkMode(std::uint8_t workMode);

  AdapterSnapshot Snapshot() const;

 private:
  std::optional<Bytes> Dispatch(bool control, const Bytes& frame);
  void Fire(const std::vector<std::uint32_t>& events);

  struct State;
  mutable std::mutex mutex_;
  State* state_;
  EventSink sink_;
};

}  // namespace plovixsim

#endif  // PLOVIXSIM_ADAPTER_FIRMWARE_H
