#pragma once
// The SPI flash programmer: reads, programs and verifies a serial NOR flash
// on the adapter's SPI port, from the opcodes, sizes and options of a
// TFlashConfig. Each flash command is one library transfer, the chip selected
// from its opcode to its last byte:
//
//   transfer       call                                  bytes out                       in
//   single opcode  TAQIO_SPIWrite(opcode, 1, -, 0)       opcode                          -
//   status poll    TAQIO_SPIRead(cmdReadStatus, 1, s, 1) cmdReadStatus                   status
//   page program   TAQIO_SPIWrite(header, 4, data, n)    cmdPageProgram a2 a1 a0 data[n] -
//   read block     TAQIO_SPIRead(header, 4, buffer, n)   cmdRead a2 a1 a0                data[n]
//
// Addresses go out as their low 24 bits, high byte first. Programming goes
// page by page; reading and verification go in blocks of at most
// FLASH_BLOCK_SIZE aligned to it. Everything runs on the calling thread and
// reports failures through the message seam; no state is kept between calls.

#include <QString>
#include <chrono>
#include <cstdint>

#include "editor/data_editor.h"
#include "function_config.h"
#include "widgets/ui_seams.h"

// The read and verify block, and the alignment of the blocks.
inline constexpr std::uint32_t FLASH_BLOCK_SIZE = 4096;

// The longest any one wait for the chip may last. 24-bit addresses reach
// 16 MiB, and parts of that size allow up to about 200 s for a chip erase;
// the bound leaves a margin above that.
inline constexpr std::chrono::milliseconds kFlashReadyBound{240'000};

class FlashProgrammer {
 public:
  // `config` is copied; `seams` shows the messages. `readyBound` limits each
  // wait for the chip, measured on the steady clock.
  FlashProgrammer(std::uint8_t deviceIndex, const TFlashConfig& config, UiSeams& seams,
                  std::chrono::milliseconds readyBound = kFlashReadyBound);

  // "Do read" with "Flash": `addressBytes` command bytes that read as
  // `address`; reads `length` (> 0) bytes and appends them to `readEditor`,
  // also when reading stopped early (the bytes not read are zeros).
  void ReadToEditor(std::uint32_t addressBytes, std::uint32_t address, std::uint32_t length,
                    TTessarel& readEditor);
  // "Do write" with "Flash": the chip erase if configured, programming of the
  // whole `writeEditor` at `address`, the verification if configured, and
  // the closing message.
  void WriteFromEditor(std::uint32_t addressBytes, std::uint32_t address, TTessarel& writeEditor);

  void ProgramFlash(std::uint32_t address, const std::uint8_t* data, std::uint32_t length);
  void ReadFlash(std::uint32_t address, std::uint32_t length, std::uint8_t* buffer);
  // True when every byte read matches `expected`.
  bool VerifyFlash(std::uint32_t address, std::uint32_t length, const std::uint8_t* expected);
  // Polls the status while the chip is busy. Lenient: a failed poll ends the
  // wait; strict: it is repeated until the bound, unless the adapter is gone.
  // False when the bound was reached first (with its message) or the adapter
  // was removed.
  bool WaitFlashReady(bool strict);

 private:
  enum class Readiness { kReady, kTimedOut, kAdapterGone };
  // The wait of WaitFlashReady; a time-out has shown its message.
  Readiness AwaitReady(bool strict);
  // The library no longer holds the device open: the adapter was removed.
  bool AdapterGone() const;
  bool ReadBlock(std::uint32_t address, std::uint32_t length, std::uint8_t* out);
  bool PageProgram(std::uint32_t address, const std::uint8_t* data, std::uint32_t length);
  void SingleOpcode(std::uint8_t opcode);
  // address + length lies beyond the flash.
  bool BeyondEnd(std::uint32_t address, std::uint32_t length) const;
  // Shows `text`, with the normal cursor over the box.
  void Report(const QString& text);

  class WaitCursor;

  const std::uint8_t deviceIndex_;
  const TFlashConfig config_;
  UiSeams& seams_;
  const std::chrono::milliseconds readyBound_;
  bool waitCursorShown_ = false;  // a path runs under the wait cursor
};
