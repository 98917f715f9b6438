/*
 * Gives a settings record the block its kind calls for, once, at construction, and hands it out as
 * raw bytes; a separate decoder turns the 20-byte flash image into a TFlashConfig.
 */
#include "function_config.h"

TFunctionConfig::TFunctionConfig(std::uint32_t kind) : kind(kind) {
  if (kind == kFunctionAdc)
    block_.emplace<AdcBlock>();
  else if (kind == kFunctionPwm)
    block_.emplace<PwmBlock>();
}

std::uint8_t* TFunctionConfig::GetBuffer() {
  if (AdcBlock* adc = Adc()) return reinterpret_cast<std::uint8_t*>(adc);
  if (PwmBlock* pwm = Pwm()) return reinterpret_cast<std::uint8_t*>(pwm);
  return nullptr;
}

TFlashConfig FlashConfigFromImage(const std::array<std::uint8_t, kFlashConfigImageSize>& image) {
  TFlashConfig config{};
  // Low byte first: 00 08 00 00 gives 0x800, so 2048 KB. The widening before the shift keeps
  // image[3] << 24 out of signed int arithmetic.
  config.totalSizeKB = std::uint32_t(image[0]) | std::uint32_t(image[1]) << 8 |
                       std::uint32_t(image[2]) << 16 | std::uint32_t(image[3]) << 24;
  config.pageSize = std::uint16_t(image[4] | image[5] << 8);
  config.cmdWriteEnable = image[6];
  config.cmdWriteDisable = image[7];
  config.cmdReadId = image[8];
  config.cmdReadStatus = image[9];
  config.cmdWriteStatus = image[10];
  config.cmdRead = image[11];
  config.cmdPageProgram = image[12];
  config.cmdChipErase = image[13];
  config.cmdSectorErase = image[14];
  config.cmdSpare = image[15];
  config.cmdPowerDown = image[16];
  config.cmdReleasePowerDown = image[17];
  config.flashFlags = image[18];
  config.busyMask = image[19];
  return config;
}
