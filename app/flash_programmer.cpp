// SPI flash programmer: program, read and verify a NOR flash on the SPI port.
#include "main_form.h"

void TMainForm::ProgramFlash(std::uint32_t, const std::uint8_t*, std::uint32_t) {}
void TMainForm::ReadFlash(std::uint32_t, std::uint32_t, std::uint8_t*) {}
bool TMainForm::VerifyFlash(std::uint32_t, std::uint32_t, const std::uint8_t*) { return false; }
void TMainForm::WaitFlashReady(bool) {}
