// Versions and firmware sector updates.
//
// Version kinds:
//   VERSION_LIBRARY   composed here: "PLOVIX_DLL_M00.10;" date " " time, NUL
//   VERSION_DRIVER    IOCTL_DRIVER_VERSION, 50 bytes straight into the text
//   VERSION_FIRMWARE  control request 8F 15; reply 50 bytes
//                     [8F, 48 text bytes, 71]; bytes 1..49 go to text[0..48]
//
// Sector frame (bulk, SECTOR_FRAME_SIZE bytes; sent with unit
// SECTOR_SEND_WAIT_UNIT_MS, answer received with SECTOR_ANSWER_WAIT_UNIT_MS):
//
//   offset  bytes  content
//   0       1      8F (MOD_SYS)
//   1       1      22 (SUB_UPDATE_SECTOR)
//   2       1      sector number
//   3       512    sector data, unchanged
//   515     1      CRC-16 of the 512 data bytes, high byte
//   516     1      CRC-16, low byte
//
// The answer is one status byte (UPDATE_OK, UPDATE_INVALID_COMMAND,
// UPDATE_CRC_ERROR, UPDATE_ERASE_FAILED) without echo or check byte.
#include <array>
#include <cstdio>
#include <cstring>

#include "channels.h"
#include "crc16.h"
#include "operation_support.h"
#include "plovix_driver/driver_interface.h"

namespace quarnel {
namespace {

bool LibraryVersion(char* versionText) {
  std::snprintf(versionText, VERSION_TEXT_SIZE, "%s;%s %s", BuildVersion(), BuildDate(),
                BuildTime());
  return true;
}

// The driver writes its text straight into the caller's buffer; a query that
// is still pending after CONTROL_WAIT_MS is cancelled and awaited.
bool DriverVersion(platform::Handle handle, char* versionText) {
  const platform::Event event = platform::CreateEvent();
  if (event == platform::kNoEvent) {
    LogPrintf("%s \n", "DeviceIoControl fail");
    return false;
  }
  platform::Overlapped overlapped{};
  overlapped.event = event;
  bool ok = platform::DeviceIoControl(handle, plovix_driver::IOCTL_DRIVER_VERSION, nullptr, 0,
                                      versionText, VERSION_TEXT_SIZE, &overlapped);
  if (!ok) {
    std::uint32_t count = 0;
    if (platform::LastError() != plovix_driver::kErrorIoPending) {
      LogPrintf("%s \n", "DeviceIoControl fail");
    } else if (platform::WaitForSingleObject(event, CONTROL_WAIT_MS) != platform::kWaitObject0) {
      platform::CancelIoEx(handle, &overlapped);
      platform::GetOverlappedResult(handle, &overlapped, &count, true);
      LogPrintf("%s \n", "DeviceIoControl fail");
    } else {
      ok = platform::GetOverlappedResult(handle, &overlapped, &count, true);
      if (count == 0) {
        LogPrintf("%s \n", "dRead = 0");
        ok = false;
      }
    }
  }
  platform::CloseEvent(event);
  return ok;
}

// The caller writes the exit line on every path.
bool FirmwareVersion(std::uint8_t deviceIndex, char* versionText) {
  const std::uint8_t request[2] = {MOD_SYS, SUB_GET_VERSION};
  std::uint8_t reply[VERSION_TEXT_SIZE] = {};
  if (!QueryDevice(deviceIndex, request, sizeof request, reply, sizeof reply,
                   {kControlWriteFailed, nullptr, kControlReadFailed, nullptr})) {
    return false;
  }
  // The text bytes and the check byte; the caller's last byte stays.
  std::memcpy(versionText, reply + 1, VERSION_TEXT_SIZE - 1);
  return true;
}

}  // namespace
}  // namespace quarnel

using namespace quarnel;

extern "C" {

QUARNEL_API bool TAQIO_GetVersion(std::uint8_t deviceIndex, std::uint8_t versionKind,
                                  char* versionText) {
  static const char kName[] = "TAQIO_GetVersion";
  TraceEntry(deviceIndex, kName);
  bool ok = false;
  if (versionText == nullptr) {
    ok = false;
  } else if (versionKind == VERSION_LIBRARY) {
    // Touches neither the table nor a device: any index, NO_DEVICE included.
    ok = LibraryVersion(versionText);
  } else if (deviceIndex < MAX_DEVICES && versionKind == VERSION_DRIVER) {
    ok = DriverVersion(DeviceHandle(deviceIndex), versionText);
  } else if (deviceIndex < MAX_DEVICES && versionKind == VERSION_FIRMWARE) {
    ok = FirmwareVersion(deviceIndex, versionText);
  }
  TraceExit(deviceIndex, kName);
  return ok;
}

// Failure lines "ORV_Tx fail", "ORV_Rx fail" in the form "%s\n", without exit
// line. True says the exchange took place; *status tells the adapter's word.
QUARNEL_API bool TAQIO_UpdateSector(std::uint8_t deviceIndex, std::uint8_t sector,
                                    const std::uint8_t* sectorData, std::uint8_t* status) {
  static const char kName[] = "TAQIO_UpdateSector";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  if (sectorData == nullptr || status == nullptr) {
    TraceExit(deviceIndex, kName);
    return false;
  }
  std::array<std::uint8_t, SECTOR_FRAME_SIZE> frame{};
  frame[0] = MOD_SYS;
  frame[1] = SUB_UPDATE_SECTOR;
  frame[2] = sector;
  std::memcpy(frame.data() + 3, sectorData, FIRMWARE_SECTOR_SIZE);
  const std::uint16_t crc = CalcCrc16(sectorData, FIRMWARE_SECTOR_SIZE);
  frame[3 + FIRMWARE_SECTOR_SIZE] = static_cast<std::uint8_t>(crc >> 8);
  frame[4 + FIRMWARE_SECTOR_SIZE] = static_cast<std::uint8_t>(crc);
  const platform::Handle handle = DeviceHandle(deviceIndex);
  if (!ORV_Tx(handle, frame.data(), SECTOR_FRAME_SIZE, SECTOR_SEND_WAIT_UNIT_MS)) {
    LogPrintf("%s\n", "ORV_Tx fail");
    return false;
  }
  if (!ORV_Rx(handle, status, 1, SECTOR_ANSWER_WAIT_UNIT_MS)) {
    LogPrintf("%s\n", "ORV_Rx fail");
    return false;
  }
  TraceExit(deviceIndex, kName);
  return true;
}

}  // extern "C"
