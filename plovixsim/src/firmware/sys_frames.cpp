// System module (0x8F), answered in both work modes.
//
//   channel  request                                    answer
//   control  [8F 15]                                    [8F text[48] (zero padded) 71]
//   bulk     [8F 23 02 01 00...] (517 bytes)            [work mode], no echo, no check
//   bulk     [8F 22 sector data[512] crcH crcL] (517)   [status]: 0 ok, 1 invalid command
//                                                       (normal mode, sector > 31),
//                                                       2 CRC error, 4 erase failed
#include <algorithm>

#include "firmware/firmware_state.h"

namespace plovixsim {

std::string FirmwareVersionText(std::uint8_t workMode) {
  return workMode == WORK_MODE_UPGRADE ? "PLOVIX_BOOT_V1.02;Dec 21 2026"
                                       : "PLOVIX_MCU_V1.08;Dec 21 2026";
}

std::optional<Bytes> HandleSys(FirmwareState& state, const Frame& frame) {
  const Bytes& b = frame.bytes;
  switch (frame.Sub()) {
    case SUB_GET_VERSION: {
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed version query");
      const std::string text = FirmwareVersionText(state.workMode);
      Bytes data(48, 0);
      std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 48), data.begin());
      return CheckedReply(MOD_SYS, data);
    }
    case SUB_WORK_MODE:
      if (!frame.Is(Channel::kBulk, SECTOR_FRAME_SIZE) || b[2] != 0x02 || b[3] != 0x01) {
        return Drop(frame, "malformed work-mode query");
      }
      return Bytes{state.workMode};
    case SUB_UPDATE_SECTOR: {
      if (!frame.Is(Channel::kBulk, SECTOR_FRAME_SIZE))
        return Drop(frame, "malformed sector frame");
      if (state.workMode != WORK_MODE_UPGRADE) return Bytes{UPDATE_INVALID_COMMAND};
      const auto crc = static_cast<std::uint16_t>((b[515] << 8) | b[516]);
      return Bytes{state.loader.WriteSector(b[2], b.data() + 3, crc)};
    }
    default:
      return Drop(frame, "unknown system sub-command");
  }
}

}  // namespace plovixsim
