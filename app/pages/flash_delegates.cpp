// The SPI flash programmer as the window uses it: a programmer of the open
// device and the window's flash configuration, made for each use.
#include "flash/flash_programmer.h"
#include "main_form.h"

FlashProgrammer TMainForm::Programmer() const {
  return FlashProgrammer(deviceIndex, flashConfig, CurrentUiSeams());
}

void TMainForm::ProgramFlash(std::uint32_t address, const std::uint8_t* data,
                             std::uint32_t length) {
  Programmer().ProgramFlash(address, data, length);
}

void TMainForm::ReadFlash(std::uint32_t address, std::uint32_t length, std::uint8_t* buffer) {
  Programmer().ReadFlash(address, length, buffer);
}

bool TMainForm::VerifyFlash(std::uint32_t address, std::uint32_t length,
                            const std::uint8_t* expected) {
  return Programmer().VerifyFlash(address, length, expected);
}

void TMainForm::WaitFlashReady(bool strict) { Programmer().WaitFlashReady(strict); }
