// Module reset and the work-mode query.
//
//   | export            | channel | request                         | answer          |
//   |-------------------|---------|---------------------------------|-----------------|
//   | TAQIO_ResetDevice | control | [module, SUB_RESET]             | none            |
//   | TAQIO_GetWorkMode | bulk    | [MOD_SYS, SUB_WORK_MODE, 2, 1,  | 1 byte, the     |
//   |                   |         |  513 zero bytes] (517 bytes)    | mode, unchecked |
//
// A reset restores the module's stored time-out units to DEFAULT_TIMEOUT_MS
// (I2C, SPI and the auxiliary pair), whether or not the adapter took it.
#include <cstring>

#include "channels.h"
#include "operation_support.h"

namespace quarnel {
namespace {

constexpr std::uint32_t kWorkModeFrameSize = SECTOR_FRAME_SIZE;

void RestoreTimeouts(DeviceEntry& entry, std::uint8_t module) {
  const std::uint16_t unit = DEFAULT_TIMEOUT_MS;
  switch (module) {
    case MOD_I2C:
      StoreField(entry.i2cReadTimeout, unit);
      StoreField(entry.i2cWriteTimeout, unit);
      break;
    case MOD_SPI:
      StoreField(entry.spiReadTimeout, unit);
      StoreField(entry.spiWriteTimeout, unit);
      break;
    case MOD_AUX:
      StoreField(entry.auxReadTimeout, unit);
      StoreField(entry.auxWriteTimeout, unit);
      break;
    default:
      break;
  }
}

}  // namespace
}  // namespace quarnel

using namespace quarnel;

extern "C" {

QUARNEL_API bool TAQIO_ResetDevice(std::uint8_t deviceIndex, std::uint8_t module) {
  static const char kName[] = "TAQIO_ResetDevice";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const std::uint8_t request[2] = {module, SUB_RESET};
  const bool ok = DeviceControlWrite(DeviceHandle(deviceIndex), request, sizeof request);
  RestoreTimeouts(Table().entries[deviceIndex], module);
  TraceExit(deviceIndex, kName);
  return ok;
}

QUARNEL_API bool TAQIO_GetWorkMode(std::uint8_t deviceIndex, std::uint8_t* workMode) {
  static const char kName[] = "TAQIO_GetWorkMode";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  bool ok = false;
  RequestBuffer frame;
  if (ObtainBuffer(frame, kWorkModeFrameSize)) {
    std::memset(frame.data(), 0, kWorkModeFrameSize);
    frame[0] = MOD_SYS;
    frame[1] = SUB_WORK_MODE;
    frame[2] = 0x02;
    frame[3] = 0x01;
    const platform::Handle handle = DeviceHandle(deviceIndex);
    if (!ORV_Tx(handle, frame.data(), kWorkModeFrameSize, WORK_MODE_SEND_WAIT_UNIT_MS)) {
      LogPrintf("%s\n", "ORV_Tx fail");
    } else if (!ORV_Rx(handle, frame.data(), 1, WORK_MODE_ANSWER_WAIT_UNIT_MS)) {
      LogPrintf("%s\n", "ORV_Rx fail");
    } else {
      *workMode = frame[0];  // taken as it comes: no echo, no check byte
      ok = true;
    }
  }
  TraceExit(deviceIndex, kName);
  return ok;
}

}  // extern "C"
