// Everything the adapter's firmware holds, and the frame handlers of each
// module. Handlers run with the firmware's lock held; they return the reply
// or answer of a frame, or nullopt when it has none.
#ifndef PLOVIXSIM_FIRMWARE_STATE_H
#define PLOVIXSIM_FIRMWARE_STATE_H

#include <quarnel.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "plovixsim/adapter_firmware.h"
#include "plovixsim/adc_converter.h"
#include "plovixsim/firmware_loader.h"
#include "plovixsim/gpio_pins.h"
#include "plovixsim/i2c_bus.h"
#include "plovixsim/pwm_outputs.h"
#include "plovixsim/spi_part.h"
#include "plovixsim/trigger_input.h"

namespace plovixsim {

inline constexpr std::uint8_t kDefaultI2cAddress = 0xA0;

struct FirmwareState {
  std::uint8_t workMode = WORK_MODE_NORMAL;      // or WORK_MODE_UPGRADE: the loader runs
  I2cBus i2c;                                    // the I2C master and its slaves
  std::uint8_t i2cRate = 0;                      // rate index, 0 = 100 kHz
  std::uint8_t i2cAddress = kDefaultI2cAddress;  // slave address of the configuration
  std::unique_ptr<SpiPart> spiPart = std::make_unique<SpiLoopback>();  // on the SPI port
  std::uint8_t spiConfig = 0;                                          // SpiConfigByte
  std::deque<std::uint8_t> spiSlaveBytes;  // received as slave, not yet fetched
  TriggerInput trigger;                    // the trigger input
  GpioPins pins;                           // J7-03 ... J7-10
  bool ce = false;                         // chip enable line
  PwmOutputs pwm;                          // PWM1 ... PWM4
  AdcConverter adc;                        // CH1 ... CH4
  FirmwareLoader loader;                   // image store of the loader
};

enum class Channel { kControl, kBulk };

struct Frame {
  Channel channel;     // where the frame came in
  const Bytes& bytes;  // module byte, sub-command, fields
  std::uint8_t Sub() const { return bytes[1]; }
  std::size_t Size() const { return bytes.size(); }
  // True when the frame came on `want` and has exactly `size` bytes.
  bool Is(Channel want, std::size_t size) const { return channel == want && bytes.size() == size; }
};

std::optional<Bytes> HandleI2c(FirmwareState& state, const Frame& frame);
std::optional<Bytes> HandleSpi(FirmwareState& state, const Frame& frame);
std::optional<Bytes> HandleTrig(FirmwareState& state, const Frame& frame);
std::optional<Bytes> HandleGpio(FirmwareState& state, const Frame& frame);
std::optional<Bytes> HandleCe(FirmwareState& state, const Frame& frame);
std::optional<Bytes> HandlePwm(FirmwareState& state, const Frame& frame);
std::optional<Bytes> HandleAdc(FirmwareState& state, const Frame& frame);
std::optional<Bytes> HandleSys(FirmwareState& state, const Frame& frame);

// [module, data..., 256 - module]
Bytes CheckedReply(std::uint8_t module, const Bytes& data);
// Logs a frame that gets no answer (stderr in verbose mode) and returns nullopt.
std::optional<Bytes> Drop(const Frame& frame, const char* why);

std::string FirmwareVersionText(std::uint8_t workMode);

}  // namespace plovixsim

#endif  // PLOVIXSIM_FIRMWARE_STATE_H
