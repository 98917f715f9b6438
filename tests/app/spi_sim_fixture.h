#pragma once
// The SPI page's tests: the main window connected to one simulated adapter of
// the AD variant (or, where a test says so, another one), the SPI sheet shown.
// The adapter's SPI port starts wired back to itself; tests attach a flash.

#include <cstdio>
#include <functional>
#include <string>

#include "form_sim_fixture.h"

class SpiPageTest : public ConnectedFormTest {
 protected:
  SpiPageTest() : ConnectedFormTest(kAdSerial) {}

  void SetUp() override {
    ConnectedFormTest::SetUp();
    PlugAdapter();
    ShowSheet(form->SPI);
    ConnectAndForget();
  }

  // Makes every bulk frame that `matches` fail to be sent.
  void RefuseFrames(std::function<bool(const plovixsim::Bytes&)> matches) {
    HoldTooLong(serial, plovixsim::FrameKind::kBulk, std::move(matches));
    sim.ClearFrames(serial);
  }
};

// One flash command as the programmer sends it, in short: "WE", "WD", "CE",
// "poll", "PP 0000F0 16" (page program, address, data bytes), "RD 001000 4096"
// (read block); any other frame as its bytes in hexadecimal.
inline std::string FlashCommand(const plovixsim::Bytes& frame) {
  char text[32];
  if (frame.size() >= 5 && frame[0] == MOD_SPI) {
    const unsigned n = frame[2];
    const unsigned length = frame[3] << 8 | frame[4];
    const std::uint8_t opcode = frame.size() > 5 ? frame[5] : 0;
    const unsigned address = n == 4 ? frame[6] << 16 | frame[7] << 8 | frame[8] : 0;
    if (frame[1] == SUB_WRITE && n == 1 && length == 0 && frame.size() == 6) {
      if (opcode == 0x06) return "WE";
      if (opcode == 0x04) return "WD";
      if (opcode == 0xC7) return "CE";
    }
    if (frame[1] == SUB_WRITE && n == 4 && opcode == 0x02 && frame.size() == 9 + length) {
      std::snprintf(text, sizeof text, "PP %06X %u", address, length);
      return text;
    }
    if (frame[1] == SUB_READ && n == 1 && opcode == 0x05 && length == 1) return "poll";
    if (frame[1] == SUB_READ && n == 4 && opcode == 0x03) {
      std::snprintf(text, sizeof text, "RD %06X %u", address, length);
      return text;
    }
  }
  std::string bytes;
  for (std::uint8_t b : frame) {
    std::snprintf(text, sizeof text, "%02X", b);
    bytes += text;
  }
  return bytes;
}
