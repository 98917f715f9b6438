// The bulk time-out arithmetic and the reply check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channels.h"
#include "trace_log.h"

namespace {

struct WaitCase {
  std::uint32_t length;
  std::uint16_t unit;
  std::uint32_t expectedMs;
};

TEST(BulkWaitMs, OneUnitPerStartedBlockOf64Bytes) {
  const WaitCase cases[] = {
      {0, 200, 200},
      {1, 200, 200},
      {63, 200, 200},
      {64, 200, 400},
      {127, 1, 2},
      {128, 1, 3},
      {517, 200, 9 * 200},       // the work-mode and sector frames
      {65537, 200, 1025 * 200},  // the largest I2C read answer
      {131072, 65535, 2049u * 65535u},
      {1000, 0, 0},                       // a unit of 0 waits not at all
      {0xFFFFFFFFu, 65535, 0xFC000000u},  // computed in 32 bits
  };
  for (const WaitCase& c : cases) {
    EXPECT_EQ(quarnel::BulkWaitMs(c.length, c.unit), c.expectedMs)
        << "length " << c.length << " unit " << c.unit;
  }
}

struct CheckCase {
  std::vector<std::uint8_t> reply;
  bool passes;
};

TEST(VerifyCheckSum, ModuleBytePlusLastByteIs256) {
  const CheckCase cases[] = {
      {{0x81, 0x00, 0x7F}, true},
      {{0x8E, 0x55, 0x72}, true},
      {{0x8F, 0x71}, true},
      {{0x82, 0x7E}, true},
      {{0x81, 0x00, 0x80}, false},
      {{0x81, 0x7F, 0x00}, false},  // a short answer leaves 0 in the check position
      {{0x80}, true},               // one byte is both module and check
      {{0x81}, false},
      {{0x81, 0x01, 0x02, 0x03, 0x04, 0x7F}, true},  // the check covers no data byte
  };
  for (const CheckCase& c : cases) {
    // An exact-size heap copy, so a read past the reply is caught by ASan.
    std::unique_ptr<std::uint8_t[]> reply(new std::uint8_t[c.reply.size()]);
    std::copy(c.reply.begin(), c.reply.end(), reply.get());
    EXPECT_EQ(quarnel::VerifyCheckSum(reply.get(), c.reply.size()), c.passes)
        << "reply of " << c.reply.size() << " bytes starting " << int(c.reply[0]);
  }
}

TEST(VerifyCheckSum, EmptyReplyFails) { EXPECT_FALSE(quarnel::VerifyCheckSum(nullptr, 0)); }

struct EchoCase {
  std::vector<std::uint8_t> reply;
  std::uint8_t module;
  bool passes;
};

TEST(ReplyValid, EchoOfTheRequestsModuleThenTheCheck) {
  const EchoCase cases[] = {
      {{0x81, 0x05, 0x7F}, 0x81, true},
      // another module's reply, although its check passes
      {{0x82, 0x05, 0x7E}, 0x81, false},
      {{0x81, 0x05, 0x80}, 0x81, false},
      {{0x8F, 0x71}, 0x8F, true},
      {{}, 0x81, false},
  };
  for (const EchoCase& c : cases) {
    std::unique_ptr<std::uint8_t[]> reply(new std::uint8_t[c.reply.size()]);
    std::copy(c.reply.begin(), c.reply.end(), reply.get());
    EXPECT_EQ(quarnel::ReplyValid(reply.get(), c.reply.size(), c.module), c.passes)
        << "reply of " << c.reply.size() << " bytes for module " << int(c.module);
  }
}

TEST(VerifyCheckSum, TraceShowsMissingBytesAsZero) {
  quarnel::OpenLogFile();
  quarnel::SetLogEnabled(1);
  std::unique_ptr<std::uint8_t[]> reply(new std::uint8_t[2]{0x8F, 0x71});
  EXPECT_TRUE(quarnel::VerifyCheckSum(reply.get(), 2));
  std::unique_ptr<std::uint8_t[]> wrong(new std::uint8_t[5]{0x81, 0x0A, 0x0B, 0x0C, 0x80});
  EXPECT_FALSE(quarnel::VerifyCheckSum(wrong.get(), 5));
  const std::string expected =
      "VerifyCheckSum++\r\n"
      "bySum = 8F  pbyBuff= 8F 71 0 0\r\n"
      "check sum ok!\r\n"
      "VerifyCheckSum--\r\n"
      "VerifyCheckSum++\r\n"
      "bySum = 81  pbyBuff= 81 A B C\r\n"
      "check sum fail!\r\n"
      "VerifyCheckSum--\r\n";
  EXPECT_TRUE(trace_log::EndsWith(trace_log::CloseAndRead(), expected));
}

}  // namespace
