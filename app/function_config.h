#pragma once
// The main window's settings records: what the adapter last accepted or
// reported for one function, and the SPI flash programmer's configuration.

#include <array>
#include <cstdint>
#include <variant>

// The blocks are laid out so that their parts go to the library's
// configuration calls as they stand.
struct AdcBlock {
  std::uint8_t channelMask = 0;  // AdcChannelMask: bits 0-3 enable CH1-CH4
  std::uint8_t inputs[4] = {};   // AdcInputSelector per channel: positive << 4 | negative
};

struct PwmBlock {
  std::uint8_t channelCount = 0;    // outputs in use in bits 0-3, PWM_RUNNING in bit 7
  std::uint8_t frequencyIndex = 0;  // PwmFrequencyIndex
  std::uint16_t duty[4] = {};       // PwmDuty of PWM1-PWM4, tenths of a percent
};

// Kinds are the function's module byte minus MOD_I2C.
inline constexpr std::uint32_t kFunctionI2c = 0;
inline constexpr std::uint32_t kFunctionSpi = 1;
inline constexpr std::uint32_t kFunctionGpio = 4;
inline constexpr std::uint32_t kFunctionAdc = 5;
inline constexpr std::uint32_t kFunctionPwm = 6;
inline constexpr std::uint32_t kFunctionTrig = 13;

// A new record's time-outs: 200 ms read (bits 0-15) and 200 ms write (bits 16-31).
inline constexpr std::uint32_t kDefaultFunctionTimeouts = 200u | (200u << 16);

class TFunctionConfig {
 public:
  // Kinds kFunctionAdc and kFunctionPwm get a zero-filled block; the others none.
  explicit TFunctionConfig(std::uint32_t kind);
  TFunctionConfig(const TFunctionConfig&) = delete;
  TFunctionConfig& operator=(const TFunctionConfig&) = delete;

  // The record's block as bytes, or null for kinds without one.
  std::uint8_t* GetBuffer();
  // The block as its kind's layout, or null when the record has another kind.
  AdcBlock* Adc() { return std::get_if<AdcBlock>(&block_); }
  PwmBlock* Pwm() { return std::get_if<PwmBlock>(&block_); }

  std::uint32_t kind;
  bool running = false;      // a timer or trigger operation of this page runs
  std::uint8_t config0 = 0;  // I2C: slave address; GPIO: directions (1 = input)
  std::uint8_t config1 = 0;  // I2C: rate; SPI: SpiConfigByte; trigger: edge; GPIO: levels
  std::uint32_t timeouts = kDefaultFunctionTimeouts;  // PackedTimeouts (I2C, SPI)

 private:
  std::variant<std::monostate, AdcBlock, PwmBlock> block_;
};

// Option bits of TFlashConfig::flashFlags.
inline constexpr std::uint8_t FLASH_ERASE_BEFORE_PROGRAM = 0x01;
inline constexpr std::uint8_t FLASH_VERIFY_AFTER_PROGRAM = 0x04;

// The SPI flash programmer's configuration, fields in image order.
struct TFlashConfig {
  std::uint32_t totalSizeKB;  // flash size in KB
  std::uint16_t pageSize;     // bytes per page program, at least 1
  std::uint8_t cmdWriteEnable;
  std::uint8_t cmdWriteDisable;
  std::uint8_t cmdReadId;  // kept; no operation sends it
  std::uint8_t cmdReadStatus;
  std::uint8_t cmdWriteStatus;  // kept; no operation sends it
  std::uint8_t cmdRead;
  std::uint8_t cmdPageProgram;
  std::uint8_t cmdChipErase;
  std::uint8_t cmdSectorErase;       // edited and kept; no operation sends it
  std::uint8_t cmdSpare;             // kept; no operation sends it
  std::uint8_t cmdPowerDown;         // kept; no operation sends it
  std::uint8_t cmdReleasePowerDown;  // kept; no operation sends it
  std::uint8_t flashFlags;           // FLASH_ERASE_BEFORE_PROGRAM, FLASH_VERIFY_AFTER_PROGRAM
  std::uint8_t busyMask;             // busy while (status & busyMask) != 0
};

inline constexpr std::size_t kFlashConfigImageSize = 20;

// The record's built-in defaults as its 20-byte image, multi-byte fields little-endian.
inline constexpr std::array<std::uint8_t, kFlashConfigImageSize> DEFAULT_FLASH_CONFIG = {
    0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x06, 0x04, 0x9F, 0x05,
    0x01, 0x03, 0x02, 0xC7, 0xD8, 0xFF, 0xB9, 0xAB, 0x05, 0x01};

// Decodes a 20-byte image into the record.
TFlashConfig FlashConfigFromImage(const std::array<std::uint8_t, kFlashConfigImageSize>& image);
