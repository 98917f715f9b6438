// GPIO pins, chip enable, PWM and ADC operations. The library keeps no state
// for them; the adapter holds the settings.
//
//   export               channel  request                             reply (check = 256 - module)
//   TAQIO_SetGPIOConfig  control  85 12 direction                     none
//   TAQIO_GetGPIOConfig  control  85 13                               85 direction 7B
//   TAQIO_SetCE          control  8D 11 (on) / 8D 14 (off)            none
//   TAQIO_GetCE          control  8D 10                               8D ceState 73
//   TAQIO_GPIOWrite      bulk     85 11 value inputMask               none
//   TAQIO_GPIORead       bulk     85 10                               85 value 7B
//   TAQIO_SetPWMConfig   control  87 12 freq count d0..d3 (8 bytes)   none
//   TAQIO_GetPWMConfig   control  87 13                               87 freq count d0..d3 79
//   TAQIO_StartPWM       control  87 20                               none
//   TAQIO_StopPWM        control  87 21                               none
//   TAQIO_SetADCConfig   control  86 12 mask in0 in1 in2 in3         none
//   TAQIO_GetADCConfig   control  86 13                               86 mask in0..in3 7A
//   TAQIO_ADCRead        bulk     86 10 count-high count-low          86 samples (2 x count) 7A
//
// Duties and samples are 16-bit values, low byte first. Bulk waits use fixed
// units: PIN_WAIT_UNIT_MS for GPIO transfers and the ADC request,
// ADC_REPLY_WAIT_UNIT_MS for the ADC reply.
//
// Failure lines and exit lines differ per export (as the table in each
// function shows); a refused index always writes entry and exit lines.
#include <cstring>

#include "channels.h"
#include "operation_support.h"

namespace quarnel {
namespace {

constexpr std::size_t kPwmDutyBytes = 8;

// Control query of the PWM and ADC configuration: request [module, 13],
// reply of `length` bytes; both failure lines in the form "%s\n", exit line
// on every path.
bool QueryConfig(std::uint8_t deviceIndex, const char* name, std::uint8_t module,
                 std::uint8_t* reply, std::uint32_t length) {
  TraceEntry(deviceIndex, name);
  if (IndexRefused(deviceIndex, name)) return false;
  const std::uint8_t request[2] = {module, SUB_GET_CONFIG};
  if (!QueryDevice(deviceIndex, request, sizeof request, reply, length,
                   {kControlWriteFailed, name, kControlReadFailed, name})) {
    return false;
  }
  TraceExit(deviceIndex, name);
  return true;
}

}  // namespace
}  // namespace quarnel

using namespace quarnel;

extern "C" {

QUARNEL_API bool TAQIO_SetGPIOConfig(std::uint8_t deviceIndex, std::uint8_t direction) {
  const std::uint8_t request[3] = {MOD_GPIO, SUB_SET_CONFIG, direction};
  return SendSetting(deviceIndex, "TAQIO_SetGPIOConfig", request, sizeof request, nullptr);
}

// Failure lines: send "DeviceControlWrite fail\n", fetch or test
// "DeviceControlRead  fail\n"; no exit line after either.
QUARNEL_API bool TAQIO_GetGPIOConfig(std::uint8_t deviceIndex, std::uint8_t* direction) {
  static const char kName[] = "TAQIO_GetGPIOConfig";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const std::uint8_t request[2] = {MOD_GPIO, SUB_GET_CONFIG};
  std::uint8_t reply[3] = {};
  if (!QueryDevice(deviceIndex, request, sizeof request, reply, sizeof reply,
                   {kControlWriteFailed, nullptr, "DeviceControlRead  fail\n", nullptr})) {
    return false;
  }
  *direction = reply[1];
  TraceExit(deviceIndex, kName);
  return true;
}

QUARNEL_API bool TAQIO_SetCE(std::uint8_t deviceIndex, std::uint8_t enable) {
  const std::uint8_t request[2] = {MOD_CE,
                                   enable != 0 ? std::uint8_t{SUB_WRITE} : std::uint8_t{SUB_RESET}};
  return SendSetting(deviceIndex, "TAQIO_SetCE", request, sizeof request, nullptr);
}

// Failure lines: send "DeviceControlWrite fail\n" without exit line; fetch or
// test "DeviceControlRead fail\n" followed by the exit line.
QUARNEL_API bool TAQIO_GetCE(std::uint8_t deviceIndex, std::uint8_t* ceState) {
  static const char kName[] = "TAQIO_GetCE";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const std::uint8_t request[2] = {MOD_CE, SUB_READ};
  std::uint8_t reply[3] = {};
  if (!QueryDevice(deviceIndex, request, sizeof request, reply, sizeof reply,
                   {kControlWriteFailed, nullptr, kControlReadFailed, kName})) {
    return false;
  }
  *ceState = reply[1];
  TraceExit(deviceIndex, kName);
  return true;
}

QUARNEL_API bool TAQIO_GPIOWrite(std::uint8_t deviceIndex, std::uint8_t value,
                                 std::uint8_t inputMask) {
  static const char kName[] = "TAQIO_GPIOWrite";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const std::uint8_t request[4] = {MOD_GPIO, SUB_WRITE, value, inputMask};
  const bool sent = ORV_Tx(DeviceHandle(deviceIndex), request, sizeof request, PIN_WAIT_UNIT_MS);
  TraceExit(deviceIndex, kName);
  return sent;
}

// Failure lines "ORV_Tx fail\n", "ORV_Rx fail\n", "verify fail\n"; no exit
// line after a failure.
QUARNEL_API bool TAQIO_GPIORead(std::uint8_t deviceIndex, std::uint8_t* value) {
  static const char kName[] = "TAQIO_GPIORead";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  const platform::Handle handle = DeviceHandle(deviceIndex);
  const std::uint8_t request[2] = {MOD_GPIO, SUB_READ};
  if (!ORV_Tx(handle, request, sizeof request, PIN_WAIT_UNIT_MS)) {
    LogPrintf("ORV_Tx fail\n");
    return false;
  }
  std::uint8_t reply[3] = {};
  if (!ORV_Rx(handle, reply, sizeof reply, PIN_WAIT_UNIT_MS)) {
    LogPrintf("ORV_Rx fail\n");
    return false;
  }
  if (!ReplyValid(reply, sizeof reply, MOD_GPIO)) {
    LogPrintf("verify fail\n");
    return false;
  }
  *value = reply[1];
  TraceExit(deviceIndex, kName);
  return true;
}

QUARNEL_API bool TAQIO_GetPWMConfig(std::uint8_t deviceIndex, std::uint8_t* frequencyIndex,
                                    std::uint8_t* channelCount, std::uint16_t duty[4]) {
  std::uint8_t reply[4 + kPwmDutyBytes] = {};
  if (!QueryConfig(deviceIndex, "TAQIO_GetPWMConfig", MOD_PWM, reply, sizeof reply)) return false;
  *frequencyIndex = reply[1];
  *channelCount = reply[2];
  for (int i = 0; i < 4; ++i) {
    duty[i] = static_cast<std::uint16_t>(reply[3 + 2 * i] | (reply[4 + 2 * i] << 8));
  }
  return true;
}

QUARNEL_API bool TAQIO_SetPWMConfig(std::uint8_t deviceIndex, std::uint8_t frequencyIndex,
                                    std::uint8_t channelCount, const std::uint16_t duty[4]) {
  static const char kName[] = "TAQIO_SetPWMConfig";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  bool sent = false;
  if (duty != nullptr) {
    std::uint8_t request[4 + kPwmDutyBytes] = {MOD_PWM, SUB_SET_CONFIG, frequencyIndex,
                                               channelCount};
    for (int i = 0; i < 4; ++i) {
      request[4 + 2 * i] = static_cast<std::uint8_t>(duty[i]);
      request[5 + 2 * i] = static_cast<std::uint8_t>(duty[i] >> 8);
    }
    sent = DeviceControlWrite(DeviceHandle(deviceIndex), request, sizeof request);
  }
  TraceExit(deviceIndex, kName);
  return sent;
}

QUARNEL_API bool TAQIO_StartPWM(std::uint8_t deviceIndex) {
  const std::uint8_t request[2] = {MOD_PWM, SUB_START};
  return SendSetting(deviceIndex, "TAQIO_StartPWM", request, sizeof request,
                     "DeviceControlWrite fail");
}

QUARNEL_API bool TAQIO_StopPWM(std::uint8_t deviceIndex) {
  const std::uint8_t request[2] = {MOD_PWM, SUB_STOP};
  return SendSetting(deviceIndex, "TAQIO_StopPWM", request, sizeof request,
                     "DeviceControlWrite fail");
}

QUARNEL_API bool TAQIO_GetADCConfig(std::uint8_t deviceIndex, std::uint8_t* channelMask,
                                    std::uint8_t inputs[4]) {
  std::uint8_t reply[7] = {};
  if (!QueryConfig(deviceIndex, "TAQIO_GetADCConfig", MOD_ADC, reply, sizeof reply)) return false;
  *channelMask = reply[1];
  std::memcpy(inputs, reply + 2, 4);
  return true;
}

QUARNEL_API bool TAQIO_SetADCConfig(std::uint8_t deviceIndex, std::uint8_t channelMask,
                                    const std::uint8_t inputs[4]) {
  static const char kName[] = "TAQIO_SetADCConfig";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  bool sent = false;
  if (inputs != nullptr) {
    std::uint8_t request[7] = {MOD_ADC, SUB_SET_CONFIG, channelMask};
    std::memcpy(request + 3, inputs, 4);
    sent = DeviceControlWrite(DeviceHandle(deviceIndex), request, sizeof request);
  }
  TraceExit(deviceIndex, kName);
  return sent;
}

// Failure lines "ORV_Tx fail\n", "ORV_Rx fail\n", "verify fail\n"; no exit
// line after a failure. The reply buffer lives for this call only.
QUARNEL_API bool TAQIO_ADCRead(std::uint8_t deviceIndex, std::uint16_t* samples,
                               std::uint16_t sampleCount) {
  static const char kName[] = "TAQIO_ADCRead";
  TraceEntry(deviceIndex, kName);
  if (IndexRefused(deviceIndex, kName)) return false;
  if (!BufferUsable(samples, sampleCount)) {
    TraceExit(deviceIndex, kName);  // a refused argument, like a refused index
    return false;
  }
  const platform::Handle handle = DeviceHandle(deviceIndex);
  const std::uint8_t request[4] = {MOD_ADC, SUB_READ, static_cast<std::uint8_t>(sampleCount >> 8),
                                   static_cast<std::uint8_t>(sampleCount)};
  if (!ORV_Tx(handle, request, sizeof request, PIN_WAIT_UNIT_MS)) {
    LogPrintf("ORV_Tx fail\n");
    return false;
  }
  const std::uint32_t replyLength = 2 * std::uint32_t{sampleCount} + 2;
  RequestBuffer reply;
  if (!ObtainBuffer(reply, replyLength)) return false;
  if (!ORV_Rx(handle, reply.data(), replyLength, ADC_REPLY_WAIT_UNIT_MS)) {
    LogPrintf("ORV_Rx fail\n");
    return false;
  }
  if (!ReplyValid(reply.data(), replyLength, MOD_ADC)) {
    LogPrintf("verify fail\n");
    return false;
  }
  for (std::uint32_t i = 0; i < sampleCount; ++i) {
    samples[i] = static_cast<std::uint16_t>(reply[1 + 2 * i] | (reply[2 + 2 * i] << 8));
  }
  TraceExit(deviceIndex, kName);
  return true;
}

}  // extern "C"
