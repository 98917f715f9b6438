// An SPI NOR flash on the SPI port, after the common datasheet command set.
//
//   opcode  command              bytes after the opcode        executes
//   0x9F    read JEDEC ID        out: manufacturer, type, capacity
//   0x05    read status          out: status, repeated (live WIP)
//   0x01    write status         in: status                    at CS high
//   0x06    write enable         -                             at CS high
//   0x04    write disable        -                             at CS high
//   0x03    read                 in: addr[3]; out: data...
//   0x0B    fast read            in: addr[3], dummy; out: data...
//   0x02    page program         in: addr[3], data (<= 256)    at CS high
//   0x20    sector erase (4 KiB) in: addr[3]                   at CS high
//   0xD8    block erase (64 KiB) in: addr[3]                   at CS high
//   0xC7    chip erase (also 0x60) -                           at CS high
//   0xB9    deep power-down      -                             at CS high
//   0xAB    release power-down   out: 3 dummy, device ID...
//
// Status: bit 0 WIP (busy), bit 1 WEL (write enable latch), bits 2-7 as
// last written (block protection is stored but not enforced).
// Program, erase and status write need WEL and clear it when they run;
// page program wraps within its 256-byte page and only clears bits. While
// WIP is set only read status is accepted; in deep power-down only 0xAB.
// WIP stays set for the busy time of the operation, measured on the
// steady clock when the host asks, without threads. A part made to stick
// busy (a failed part, for tests) holds WIP set until it is unstuck.
#ifndef PLOVIXSIM_SPI_FLASH_H
#define PLOVIXSIM_SPI_FLASH_H

#include <chrono>
#include <cstdint>
#include <vector>

#include "plovixsim/flash_parts.h"
#include "plovixsim/spi_part.h"

namespace plovixsim {

struct FlashTiming {
  std::chrono::microseconds pageProgram{0};  // WIP time after a page program
  std::chrono::microseconds sectorErase{0};  // after a 4 KiB erase
  std::chrono::microseconds blockErase{0};   // after a 64 KiB erase
  std::chrono::microseconds chipErase{0};    // after a chip erase
  std::chrono::microseconds statusWrite{0};  // after a status write

  static FlashTiming Instant() { return {}; }
  static FlashTiming Datasheet(const FlashPart& part);
  static FlashTiming Uniform(std::chrono::microseconds each);
};

inline constexpr std::uint8_t kFlashStatusWip = 0x01;
inline constexpr std::uint8_t kFlashStatusWel = 0x02;

class SpiFlash : public SpiPart {
 public:
  explicit SpiFlash(const FlashPart& part, FlashTiming timing = FlashTiming::Instant());

  void Select() override;
  std::uint8_t Transfer(std::uint8_t mosi) override;
  void WriteBlock(const std::uint8_t* mosi, std::size_t count) override;
  void ReadBlock(std::uint8_t* miso, std::size_t count) override;
  void Deselect() override;
  void Reset() override;
  std::string Describe() const override;

  const FlashPart& Part() const { return part_; }
  std::vector<std::uint8_t>& Memory() { return memory_; }
  const std::vector<std::uint8_t>& Memory() const { return memory_; }
  void SetTiming(FlashTiming timing) { timing_ = timing; }
  // Holds WIP set from now on (true) or lets it follow the busy time again.
  void SetStuckBusy(bool stuck) { stuckBusy_ = stuck; }
  std::uint8_t Status() const;
  bool PoweredDown() const { return poweredDown_; }

 private:
  enum class Phase {
    kOpcode,       // CS just went low, next byte is the opcode
    kAddress,      // collecting the 24-bit address of opcode_
    kDummy,        // fast read: one dummy byte before the data
    kReadData,     // data out from address_
    kProgramData,  // data in, latched for the page program
    kStatusOut,    // status out, repeated
    kStatusIn,     // write status: the new status byte
    kIdOut,        // JEDEC ID bytes out
    kDeviceIdOut,  // release power-down: dummies, then the device ID
    kTrailing,     // the command is complete; more bytes are surplus
    kIgnored,      // the whole transfer is ignored
  };

  void Opcode(std::uint8_t opcode);
  void Execute();
  void StartBusy(std::chrono::microseconds time);
  bool Busy() const;
  void Misuse(const char* what);

  const FlashPart& part_;                              // identification and size
  FlashTiming timing_;                                 // busy times
  std::vector<std::uint8_t> memory_;                   // the array, erased to 0xFF
  bool selected_ = false;                              // CS is low
  Phase phase_ = Phase::kOpcode;                       // where the current transfer stands
  std::uint8_t opcode_ = 0;                            // command of the current transfer
  std::uint32_t count_ = 0;                            // bytes clocked since CS went low
  std::uint32_t address_ = 0;                          // address collected / read pointer
  int addressBytes_ = 0;                               // address bytes collected so far
  std::uint8_t statusIn_ = 0;                          // byte of a status write
  bool statusInSeen_ = false;                          // a status byte was clocked in
  std::vector<std::int16_t> pageLatch_;                // program data by page offset, -1 unset
  bool latched_ = false;                               // the page latch holds data
  bool wel_ = false;                                   // write enable latch
  std::uint8_t statusBits_ = 0;                        // status bits 2-7 as written
  bool poweredDown_ = false;                           // in deep power-down
  std::chrono::steady_clock::time_point busyUntil_{};  // WIP until then
  bool stuckBusy_ = false;                             // WIP never clears; kept over Reset
};

}  // namespace plovixsim

#endif  // PLOVIXSIM_SPI_FLASH_H
