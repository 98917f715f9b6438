// An index that names no slot (10 and up) is refused by every operation
// export: false, nothing sent, nothing written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ops_fixture.h"

namespace ops {
namespace {

// Pairs an export's label with a call whose other arguments are already filled in, so both tests
// can drive the whole table with nothing but a slot number and an Outputs object. The Outputs goes
// in by reference, which lets a test inspect what the export wrote after the call has returned.
struct Export {
  const char* name;
  std::function<bool(std::uint8_t, Outputs&)> call;
};

// Serves as command bytes, as payload and as the ADC input list. The values don't matter to these
// tests, and no row passes a length above 4 for it.
const std::uint8_t kInput[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const std::uint16_t kDuty[4] = {1, 2, 3, 4};

// The other arguments of a row have to be acceptable, so that a refusal in the first test can only
// come from the index. A new row whose export exchanges no frame must also be named in the skip
// condition of the second test, or its frame count check fails.
const Export kExports[] = {
    {"I2cSetConfig", [](std::uint8_t i, Outputs&) { return TAQIO_I2cSetConfig(i, 0xA0, 0, 0); }},
    {"I2cAutoGetAddress",
     [](std::uint8_t i, Outputs& o) { return TAQIO_I2cAutoGetAddress(i, o.bytes); }},
    {"I2cGetConfig",
     [](std::uint8_t i, Outputs& o) {
       // The two byte results go to neighbouring elements of the same buffer, so neither
       // overwrites the other.
       return TAQIO_I2cGetConfig(i, o.bytes, o.bytes + 1, &o.dword);
     }},
    {"I2cRead",
     [](std::uint8_t i, Outputs& o) { return TAQIO_I2cRead(i, 0xA0, kInput, 1, o.bytes, 4); }},
    {"I2cWrite",
     [](std::uint8_t i, Outputs&) { return TAQIO_I2cWrite(i, 0xA0, kInput, 1, kInput, 4); }},
    {"I2cReadEEProm",
     [](std::uint8_t i, Outputs& o) { return TAQIO_I2cReadEEProm(i, 0xA0, 1, 0, o.bytes, 4); }},
    {"I2cWriteEEProm",
     [](std::uint8_t i, Outputs&) { return TAQIO_I2cWriteEEProm(i, 0xA0, 1, 0, kInput, 4); }},
    {"SPISetConfig", [](std::uint8_t i, Outputs&) { return TAQIO_SPISetConfig(i, 0, 0); }},
    {"SPIGetConfig",
     [](std::uint8_t i, Outputs& o) { return TAQIO_SPIGetConfig(i, o.bytes, &o.dword); }},
    {"SPITest", [](std::uint8_t i, Outputs& o) { return TAQIO_SPITest(i, kInput, o.bytes, 4); }},
    {"SPIRead", [](std::uint8_t i, Outputs& o) { return TAQIO_SPIRead(i, kInput, 1, o.bytes, 4); }},
    {"SPIWrite", [](std::uint8_t i, Outputs&) { return TAQIO_SPIWrite(i, kInput, 1, kInput, 4); }},
    {"SetTrigNotify", [](std::uint8_t i, Outputs&) { return TAQIO_SetTrigNotify(i, nullptr); }},
    {"TrigSetConfig", [](std::uint8_t i, Outputs&) { return TAQIO_TrigSetConfig(i, 1); }},
    {"TrigGetConfig", [](std::uint8_t i, Outputs& o) { return TAQIO_TrigGetConfig(i, o.bytes); }},
    {"WaitForTrig", [](std::uint8_t i, Outputs&) { return TAQIO_WaitForTrig(i); }},
    {"ExitTrig", [](std::uint8_t i, Outputs&) { return TAQIO_ExitTrig(i); }},
    {"SetGPIOConfig", [](std::uint8_t i, Outputs&) { return TAQIO_SetGPIOConfig(i, 0x0F); }},
    {"GetGPIOConfig", [](std::uint8_t i, Outputs& o) { return TAQIO_GetGPIOConfig(i, o.bytes); }},
    {"SetCE", [](std::uint8_t i, Outputs&) { return TAQIO_SetCE(i, 1); }},
    {"GetCE", [](std::uint8_t i, Outputs& o) { return TAQIO_GetCE(i, o.bytes); }},
    {"GPIOWrite", [](std::uint8_t i, Outputs&) { return TAQIO_GPIOWrite(i, 0xFF, 0); }},
    {"GPIORead", [](std::uint8_t i, Outputs& o) { return TAQIO_GPIORead(i, o.bytes); }},
    {"GetPWMConfig",
     [](std::uint8_t i, Outputs& o) {
       return TAQIO_GetPWMConfig(i, o.bytes, o.bytes + 1, o.words);
     }},
    {"SetPWMConfig", [](std::uint8_t i, Outputs&) { return TAQIO_SetPWMConfig(i, 0, 4, kDuty); }},
    {"StartPWM", [](std::uint8_t i, Outputs&) { return TAQIO_StartPWM(i); }},
    {"StopPWM", [](std::uint8_t i, Outputs&) { return TAQIO_StopPWM(i); }},
    {"GetADCConfig",
     [](std::uint8_t i, Outputs& o) { return TAQIO_GetADCConfig(i, o.bytes, o.bytes + 1); }},
    {"SetADCConfig", [](std::uint8_t i, Outputs&) { return TAQIO_SetADCConfig(i, 1, kInput); }},
    {"ADCRead", [](std::uint8_t i, Outputs& o) { return TAQIO_ADCRead(i, o.words, 4); }},
    {"GetVersion driver",
     [](std::uint8_t i, Outputs& o) { return TAQIO_GetVersion(i, VERSION_DRIVER, o.text); }},
    {"GetVersion firmware",
     [](std::uint8_t i, Outputs& o) { return TAQIO_GetVersion(i, VERSION_FIRMWARE, o.text); }},
    {"UpdateSector",
     [](std::uint8_t i, Outputs& o) {
       // Built on the first call and reused by later ones. The export takes no length, so the
       // buffer has to hold a full sector.
       static const Bytes sector(FIRMWARE_SECTOR_SIZE, 0);
       return TAQIO_UpdateSector(i, 8, sector.data(), o.bytes);
     }},
};

class IndexRule : public OpsFixture {};

TEST_F(IndexRule, IndexTenOrMoreIsRefusedWithoutSending) {
  // 10 is the first number past the last slot, and 255 is the largest the parameter type can hold.
  for (std::uint8_t deviceIndex : {std::uint8_t{10}, std::uint8_t{11}, std::uint8_t{255}}) {
    for (const Export& e : kExports) {
      // Without the cast the index would be streamed as a character, and 10 would print as a line
      // break.
      SCOPED_TRACE(testing::Message() << e.name << " index " << int(deviceIndex));
      // A fresh object for each call keeps a write by one export from being blamed on the next.
      Outputs outputs;
      EXPECT_FALSE(e.call(deviceIndex, outputs));
      EXPECT_TRUE(outputs.Untouched());
    }
  }
  EXPECT_TRUE(Frames().empty());
}

// The same calls on the open device do reach it: the table above is no list
// of calls that never send.
TEST_F(IndexRule, TheSameCallsOnTheOpenDeviceAreSent) {
  // Number of frames seen up to the previous row. Frames() accumulates over the test, so a row has
  // sent something exactly when the total grows: after a first row with one frame, the second must
  // bring it to 2 or more.
  std::size_t sent = 0;
  for (const Export& e : kExports) {
    // The conversion to std::string makes this compare text; two const char pointers would be
    // compared by address.
    if (std::string(e.name) == "SetTrigNotify" || std::string(e.name) == "GetVersion driver") {
      continue;  // these exchange no frame
    }
    SCOPED_TRACE(e.name);
    Outputs outputs;
    // The result is ignored on purpose, since a call may fail on the adapter's side and still have
    // sent its frame.
    e.call(index, outputs);
    const std::size_t now = Frames().size();
    EXPECT_GT(now, sent);
    sent = now;
  }
}

}  // namespace
}  // namespace ops
