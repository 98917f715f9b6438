// Frame routing and the bench-side API of the firmware stand-in. A frame
// goes to its module's handler; in loader mode only the system module
// answers. A frame too short for a header gets no answer.
#include "plovixsim/adapter_firmware.h"

#include <algorithm>
#include <utility>

#include "firmware/firmware_state.h"
#include "plovixsim/eeprom_24cxx.h"
#include "plovixsim/register_slave.h"
#include "plovixsim/spi_flash.h"

namespace plovixsim {

// Deriving from FirmwareState lets the module handlers take the state as a plain FirmwareState
// reference, without access to this nested type.
struct AdapterFirmware::State : FirmwareState {};

namespace {

// Ties the two sets of sector status codes together: changing a value on one side only stops the
// build.
static_assert(kSectorOk == UPDATE_OK && kSectorInvalidCommand == UPDATE_INVALID_COMMAND &&
              kSectorCrcError == UPDATE_CRC_ERROR && kSectorEraseFailed == UPDATE_ERASE_FAILED);

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

// state_ is a raw pointer owned by this object; the destructor deletes it.
AdapterFirmware::AdapterFirmware(std::uint8_t workMode) : state_(new State) {
  state_->workMode = workMode;
}

AdapterFirmware::~AdapterFirmware() { delete state_; }

// Control and Bulk differ only in the channel they pass on. Both hold the mutex for the whole
// dispatch, so frames are handled one at a time and never overlap a bench-side change.
std::optional<Bytes> AdapterFirmware::Control(const Bytes& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Dispatch(true, request);
}

std::optional<Bytes> AdapterFirmware::Bulk(const Bytes& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Dispatch(false, frame);
}

// Caller holds mutex_. The first byte selects the module, and frames under two bytes are dropped
// before it is read. The system module is tested before the work mode, since the mode test would
// otherwise drop its frames too and the loader would answer nothing.
std::optional<Bytes> AdapterFirmware::Dispatch(bool control, const Bytes& bytes) {
  const Frame frame{control ? Channel::kControl : Channel::kBulk, bytes};
  if (bytes.size() < 2) return Drop(frame, "frame too short");
  FirmwareState& state = *state_;
  const std::uint8_t module = bytes[0];
  if (module == MOD_SYS) return HandleSys(state, frame);
  if (state.workMode != WORK_MODE_NORMAL)
    return Drop(frame, "loader answers the system module only");
  switch (module) {
    case MOD_I2C:
      return HandleI2c(state, frame);
    case MOD_SPI:
      return HandleSpi(state, frame);
    case MOD_GPIO:
      return HandleGpio(state, frame);
    case MOD_ADC:
      return HandleAdc(state, frame);
    case MOD_PWM:
      return HandlePwm(state, frame);
    case MOD_CE:
      return HandleCe(state, frame);
    case MOD_TRIG:
      return HandleTrig(state, frame);
    case MOD_AUX:
      // The auxiliary module has nothing to reset on the adapter.
      if (frame.Sub() == SUB_RESET && frame.Is(Channel::kControl, 2)) return std::nullopt;
      return Drop(frame, "unknown auxiliary request");
    default:
      return Drop(frame, "unknown module");
  }
}

// Replaces the previous sink; an empty one makes Fire discard its events.
void AdapterFirmware::SetEventSink(EventSink sink) {
  std::lock_guard<std::mutex> lock(mutex_);
  sink_ = std::move(sink);
}

// Must be called without mutex_ held, since it locks it to copy the sink. The calls are made after
// the release, so a sink may call back into this object. If the sink is replaced meanwhile, the
// remaining events still go to the copy.
void AdapterFirmware::Fire(const std::vector<std::uint32_t>& events) {
  EventSink sink;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sink = sink_;
  }
  if (!sink) return;
  for (std::uint32_t event : events) sink(event);
}

std::uint8_t AdapterFirmware::WorkMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_->workMode;
}

std::string AdapterFirmware::VersionText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return FirmwareVersionText(state_->workMode);
}

// Changes the mode alone; the slaves, the SPI part and the other settings stay as they were.
void AdapterFirmware::SetWorkMode(std::uint8_t workMode) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->workMode = workMode;
}

// The chip type is an index into kEepromParts and is checked before use, so -1 or kEepromPartCount
// gives an error. The chip is built before locking, which keeps frame handling from waiting on it.
bool AdapterFirmware::AttachEeprom(int chipType, std::uint8_t address, std::string* error) {
  if (chipType < 0 || chipType >= kEepromPartCount) {
    SetError(error, "unknown EEPROM chip type " + std::to_string(chipType));
    return false;
  }
  auto chip =
      std::make_unique<Eeprom24cxx>(kEepromParts[static_cast<std::size_t>(chipType)], address);
  std::lock_guard<std::mutex> lock(mutex_);
  return state_->i2c.Attach(std::move(chip), error);
}

bool AdapterFirmware::AttachRegisterSlave(std::uint8_t address, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_->i2c.Attach(std::make_unique<RegisterSlave>(address), error);
}

bool AdapterFirmware::DetachI2c(std::uint8_t address) {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_->i2c.Detach(address);
}

// An unknown part or size leaves the present SPI part in place. Otherwise the new flash replaces
// it, and the old part's contents go with it.
bool AdapterFirmware::AttachSpiFlash(const std::string& partOrSize, bool realisticTiming,
                                     std::string* error) {
  const FlashPart* part = FindFlashPart(partOrSize);
  if (!part) {
    SetError(error, "unknown flash part or size: " + partOrSize);
    return false;
  }
  auto flash = std::make_unique<SpiFlash>(
      *part, realisticTiming ? FlashTiming::Datasheet(*part) : FlashTiming::Instant());
  std::lock_guard<std::mutex> lock(mutex_);
  state_->spiPart = std::move(flash);
  return true;
}

bool AdapterFirmware::SetSpiFlashBusyTime(std::chrono::microseconds each) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The cast gives null when the SPI part is something other than a flash, such as the loopback,
  // and the call then returns false.
  auto* flash = dynamic_cast<SpiFlash*>(state_->spiPart.get());
  if (!flash) return false;
  flash->SetTiming(FlashTiming::Uniform(each));
  return true;
}

bool AdapterFirmware::SetSpiFlashStuckBusy(bool stuck) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto* flash = dynamic_cast<SpiFlash*>(state_->spiPart.get());
  if (!flash) return false;
  flash->SetStuckBusy(stuck);
  return true;
}

void AdapterFirmware::AttachSpiLoopback() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->spiPart = std::make_unique<SpiLoopback>();
}

std::string AdapterFirmware::Describe() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string i2c;
  for (const auto& slave : state_->i2c.Slaves()) {
    i2c += (i2c.empty() ? "" : "; ") + slave->Describe();
  }
  return "I2C: " + (i2c.empty() ? "none" : i2c) + "; SPI: " + state_->spiPart->Describe();
}

// Returns a copy, so later bus traffic does not change it. An address without a slave gives a null
// pointer, on which both casts yield null, and the result is nullopt, as for any other kind of
// slave.
std::optional<Bytes> AdapterFirmware::I2cContents(std::uint8_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  I2cSlave* slave = state_->i2c.Find(address);
  if (auto* eeprom = dynamic_cast<Eeprom24cxx*>(slave)) return eeprom->Memory();
  if (auto* regs = dynamic_cast<RegisterSlave*>(slave)) {
    return Bytes(regs->Registers().begin(), regs->Registers().end());
  }
  return std::nullopt;
}

// Follows the same path as I2cContents but avoids copying the memory just to learn its size.
std::optional<std::size_t> AdapterFirmware::I2cContentsSize(std::uint8_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  I2cSlave* slave = state_->i2c.Find(address);
  if (auto* eeprom = dynamic_cast<Eeprom24cxx*>(slave)) return eeprom->Memory().size();
  if (auto* regs = dynamic_cast<RegisterSlave*>(slave)) return regs->Registers().size();
  return std::nullopt;
}

bool AdapterFirmware::SetI2cContents(std::uint8_t address, std::uint32_t offset,
                                     const Bytes& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  I2cSlave* slave = state_->i2c.Find(address);
  // Taking the container as auto& lets one bounds check serve both kinds of slave, and the
  // reference makes the copy land in the slave's own memory.
  auto place = [&](auto& memory) {
    // The first test keeps the subtraction from wrapping, and subtracting avoids an overflowing
    // sum. With 256 bytes of memory and offset 250, 6 bytes fit and 7 are refused; offset 256 is
    // accepted only with no bytes. A refused write changes nothing.
    if (offset > memory.size() || bytes.size() > memory.size() - offset) return false;
    std::copy(bytes.begin(), bytes.end(), memory.begin() + offset);
    return true;
  };
  if (auto* eeprom = dynamic_cast<Eeprom24cxx*>(slave)) return place(eeprom->Memory());
  if (auto* regs = dynamic_cast<RegisterSlave*>(slave)) return place(regs->Registers());
  return false;
}

std::optional<Bytes> AdapterFirmware::FlashContents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto* flash = dynamic_cast<SpiFlash*>(state_->spiPart.get())) return flash->Memory();
  return std::nullopt;
}

std::optional<std::size_t> AdapterFirmware::FlashContentsSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto* flash = dynamic_cast<SpiFlash*>(state_->spiPart.get())) return flash->Memory().size();
  return std::nullopt;
}

// Writes straight into the flash memory, so no erase or program command is involved and old bytes
// are simply replaced. The range rule is that of SetI2cContents.
bool AdapterFirmware::SetFlashContents(std::uint32_t offset, const Bytes& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto* flash = dynamic_cast<SpiFlash*>(state_->spiPart.get());
  if (!flash) return false;
  Bytes& memory = flash->Memory();
  if (offset > memory.size() || bytes.size() > memory.size() - offset) return false;
  std::copy(bytes.begin(), bytes.end(), memory.begin() + offset);
  return true;
}

// Returns a copy of the image taken under the lock.
Bytes AdapterFirmware::FirmwareImage() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_->loader.image;
}

void AdapterFirmware::SetPinLevels(std::uint8_t levels) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->pins.applied = levels;
}

// Pins run from 0 to kGpioPinCount - 1, and both 0 and kVddMillivolts are accepted as voltages.
// The limits are constants, so they are checked before locking.
bool AdapterFirmware::SetPinVoltage(int pin, int millivolts) {
  if (pin < 0 || pin >= kGpioPinCount || millivolts < 0 || millivolts > kVddMillivolts)
    return false;
  std::lock_guard<std::mutex> lock(mutex_);
  state_->pins.appliedMillivolts[static_cast<std::size_t>(pin)] = millivolts;
  return true;
}

void AdapterFirmware::SetTemperature(double celsius) {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->adc.temperatureCelsius = celsius;
}

// The trigger state is updated under the lock, and the event is sent after it is released, because
// Fire locks the same mutex.
bool AdapterFirmware::InjectTriggerEdge(std::uint8_t edge) {
  bool fired;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fired = state_->trigger.Edge(edge);
  }
  if (fired) Fire({TRIG_EVENT_TRIGGERED});
  return fired;
}

// Accepts bytes only while SPI is configured as a slave and the adapter is in normal mode. The
// bytes are queued before the events go out, so a sink that reacts at once finds them there. Empty
// input returns true and sends no event.
bool AdapterFirmware::PushSpiSlaveBytes(const Bytes& bytes) {
  std::vector<std::uint32_t> events;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!(state_->spiConfig & SPI_SLAVE) || state_->workMode != WORK_MODE_NORMAL) return false;
    state_->spiSlaveBytes.insert(state_->spiSlaveBytes.end(), bytes.begin(), bytes.end());
    // Each event carries its byte count from bit 8 up, and 255 is the most that eight bits hold.
    // For 600 bytes the loop makes three events with counts 255, 255 and 90, the last adding 90 <<
    // 8, or 0x5A00, to the event code.
    for (std::size_t done = 0; done < bytes.size(); done += 255) {
      const auto count =
          static_cast<std::uint32_t>(std::min<std::size_t>(255, bytes.size() - done));
      events.push_back(TRIG_EVENT_SPI_DATA | (count << 8));
    }
  }
  Fire(events);
  return true;
}

void AdapterFirmware::InjectEraseFailure() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_->loader.eraseFailPending = true;
}

// All fields are copied under one lock, so they belong to the same moment and no frame can fall
// between them.
AdapterSnapshot AdapterFirmware::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const FirmwareState& s = *state_;
  AdapterSnapshot snap;
  snap.workMode = s.workMode;
  snap.i2cRate = s.i2cRate;
  snap.i2cAddress = s.i2cAddress;
  snap.spiConfig = s.spiConfig;
  // Only the number of queued bytes is reported; the queue itself is left untouched.
  snap.spiSlavePending = s.spiSlaveBytes.size();
  snap.gpioDirection = s.pins.direction;
  snap.gpioDriven = s.pins.driven;
  // Computed by Levels() at this moment, unlike the direction and driven values beside it, which
  // are copied as stored.
  snap.gpioLevels = s.pins.Levels();
  snap.ce = s.ce;
  snap.pwmRunning = s.pwm.running;
  snap.pwmFrequencyIndex = s.pwm.frequencyIndex;
  snap.pwmChannelCount = s.pwm.channelCount;
  snap.pwmDuty = s.pwm.duty;
  snap.adcChannelMask = s.adc.channelMask;
  snap.adcInputs = s.adc.inputs;
  snap.trigEdge = s.trigger.edge;
  snap.trigArmed = s.trigger.armed;
  return snap;
}

}  // namespace plovixsim
