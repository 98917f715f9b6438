#include "flash/flash_programmer.h"

#include <quarnel.h>

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "editor/editor_append.h"

namespace {

using Clock = std::chrono::steady_clock;

// Once a wait has lasted this long (an erase, not a page program), the polls
// come one per pause rather than back to back.
constexpr std::chrono::milliseconds kPollPause{1};

constexpr std::uint32_t kMaxAddressBytes = 3;
constexpr std::uint8_t kHeaderSize = 4;  // opcode and three address bytes

// Opcode and the address's low 24 bits, high byte first.
std::array<std::uint8_t, kHeaderSize> Header(std::uint8_t opcode, std::uint32_t address) {
  return {opcode, static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
          static_cast<std::uint8_t>(address)};
}

}  // namespace

// The wait cursor over the application for its lifetime.
class FlashProgrammer::WaitCursor {
 public:
  explicit WaitCursor(bool& shown) : shown_(shown) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    shown_ = true;
  }
  ~WaitCursor() {
    shown_ = false;
    QGuiApplication::restoreOverrideCursor();
  }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  bool& shown_;
};

FlashProgrammer::FlashProgrammer(std::uint8_t deviceIndex, const TFlashConfig& config,
                                 UiSeams& seams, std::chrono::milliseconds readyBound)
    : deviceIndex_(deviceIndex), config_(config), seams_(seams), readyBound_(readyBound) {}

void FlashProgrammer::ReadToEditor(std::uint32_t addressBytes, std::uint32_t address,
                                   std::uint32_t length, TTessarel& readEditor) {
  if (addressBytes > kMaxAddressBytes) {
    Report(QStringLiteral("The address exceeds the MAX size!"));
    return;
  }
  if (BeyondEnd(address, length)) {
    Report(QStringLiteral("Read data size exceeds the size of Flash!"));
    return;
  }
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[length]());
  if (!buffer) {
    Report(QStringLiteral("Out of memory"));
    return;
  }
  {
    const WaitCursor cursor(waitCursorShown_);
    ReadFlash(address, length, buffer.get());
  }
  AppendToEditor(&readEditor, buffer.get(), length);
}

void FlashProgrammer::WriteFromEditor(std::uint32_t addressBytes, std::uint32_t address,
                                      TTessarel& writeEditor) {
  if (addressBytes > kMaxAddressBytes) {
    Report(QStringLiteral("The address exceeds the MAX size!"));
    return;
  }
  const std::uint32_t size = writeEditor.GetBufSize();
  if (size == 0) {
    Report(QStringLiteral("No write data!"));
    return;
  }
  if (BeyondEnd(address, size)) {
    Report(QStringLiteral("Write data size exceeds the size of Flash!"));
    return;
  }
  const std::uint8_t* data = writeEditor.GetBuf();
  bool verified = true;
  {
    const WaitCursor cursor(waitCursorShown_);
    bool erased = true;
    if (config_.flashFlags & FLASH_ERASE_BEFORE_PROGRAM) {
      SingleOpcode(config_.cmdWriteEnable);
      SingleOpcode(config_.cmdChipErase);
      erased = WaitFlashReady(false);
      SingleOpcode(config_.cmdWriteDisable);
    }
    // A chip still erasing takes no program; it goes on as after a failed program.
    if (erased) ProgramFlash(address, data, size);
    SingleOpcode(config_.cmdWriteDisable);
    if (config_.flashFlags & FLASH_VERIFY_AFTER_PROGRAM)
      verified = VerifyFlash(address, size, data);
  }
  Report(verified ? QStringLiteral("Write completed!")
                  : QStringLiteral("Fail to write and varify error!"));
}

void FlashProgrammer::ProgramFlash(std::uint32_t address, const std::uint8_t* data,
                                   std::uint32_t length) {
  // A record can only hold a page size of 0 if it bypassed the dialog; it
  // programs byte by byte rather than dividing by zero.
  const std::uint32_t pageSize = std::max<std::uint32_t>(config_.pageSize, 1);
  if (!WaitFlashReady(false)) return;
  SingleOpcode(config_.cmdWriteEnable);
  while (length > 0) {
    // Only the first step can start inside a page: it uses the write enable
    // above and a lenient wait, so an aligned first page gets two enables.
    const std::uint32_t offset = address % pageSize;
    if (offset == 0) SingleOpcode(config_.cmdWriteEnable);
    const std::uint32_t n = std::min(pageSize - offset, length);
    if (!PageProgram(address, data, n)) {
      Report(QStringLiteral("Fail to write the flash!"));
      return;
    }
    const Readiness ready = AwaitReady(offset == 0);
    if (ready == Readiness::kAdapterGone) Report(QStringLiteral("Fail to write the flash!"));
    if (ready != Readiness::kReady) return;
    address += n;
    data += n;
    length -= n;
  }
}

void FlashProgrammer::ReadFlash(std::uint32_t address, std::uint32_t length, std::uint8_t* buffer) {
  std::uint32_t position = 0;
  while (length > 0) {
    const std::uint32_t offset = address % FLASH_BLOCK_SIZE;
    const std::uint32_t n = std::min(FLASH_BLOCK_SIZE - offset, length);
    if (!ReadBlock(address, n, buffer + position)) {
      Report(QStringLiteral("Fail to read the flash!"));
      return;
    }
    // Only an unaligned first block goes without a status poll after it.
    if (offset == 0) {
      const Readiness ready = AwaitReady(true);
      if (ready == Readiness::kAdapterGone) Report(QStringLiteral("Fail to read the flash!"));
      if (ready != Readiness::kReady) return;
    }
    address += n;
    length -= n;
    position += n;
  }
}

bool FlashProgrammer::VerifyFlash(std::uint32_t address, std::uint32_t length,
                                  const std::uint8_t* expected) {
  std::array<std::uint8_t, FLASH_BLOCK_SIZE> scratch;
  while (length > 0) {
    const std::uint32_t n = std::min(FLASH_BLOCK_SIZE - address % FLASH_BLOCK_SIZE, length);
    if (!ReadBlock(address, n, scratch.data())) {
      Report(QStringLiteral("Fail to read the flash!"));
      return false;
    }
    if (std::memcmp(scratch.data(), expected, n) != 0) return false;
    address += n;
    expected += n;
    length -= n;
  }
  return true;
}

bool FlashProgrammer::WaitFlashReady(bool strict) {
  return AwaitReady(strict) == Readiness::kReady;
}

FlashProgrammer::Readiness FlashProgrammer::AwaitReady(bool strict) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    std::uint8_t status = 0;
    const bool polled = TAQIO_SPIRead(deviceIndex_, &config_.cmdReadStatus, 1, &status, 1);
    if (polled ? (status & config_.busyMask) == 0 : !strict) return Readiness::kReady;
    // The library's hot-plug thread records a removal a moment after the
    // polls begin to fail, so every failed poll looks again.
    if (!polled && AdapterGone()) return Readiness::kAdapterGone;
    const Clock::duration waited = Clock::now() - start;
    if (waited >= readyBound_) {
      Report(QStringLiteral("Timeout waiting for the flash to be ready!"));
      return Readiness::kTimedOut;
    }
    if (waited >= kPollPause) std::this_thread::sleep_for(kPollPause);
  }
}

bool FlashProgrammer::AdapterGone() const {
  char serialNo[SERIAL_NO_LEN + 1] = {};
  return TAQIO_GetSerialNo(deviceIndex_, serialNo) != DEV_OPENED;
}

bool FlashProgrammer::ReadBlock(std::uint32_t address, std::uint32_t length, std::uint8_t* out) {
  const std::array<std::uint8_t, kHeaderSize> header = Header(config_.cmdRead, address);
  return TAQIO_SPIRead(deviceIndex_, header.data(), kHeaderSize, out,
                       static_cast<std::uint16_t>(length));
}

bool FlashProgrammer::PageProgram(std::uint32_t address, const std::uint8_t* data,
                                  std::uint32_t length) {
  const std::array<std::uint8_t, kHeaderSize> header = Header(config_.cmdPageProgram, address);
  return TAQIO_SPIWrite(deviceIndex_, header.data(), kHeaderSize, data,
                        static_cast<std::uint16_t>(length));
}

// Its result is not looked at: a lost write enable shows in the verification.
void FlashProgrammer::SingleOpcode(std::uint8_t opcode) {
  TAQIO_SPIWrite(deviceIndex_, &opcode, 1, nullptr, 0);
}

bool FlashProgrammer::BeyondEnd(std::uint32_t address, std::uint32_t length) const {
  return std::uint64_t{address} + length > std::uint64_t{config_.totalSizeKB} * 1024;
}

void FlashProgrammer::Report(const QString& text) {
  if (waitCursorShown_) QGuiApplication::restoreOverrideCursor();
  seams_.ShowMessage(text);
  if (waitCursorShown_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
