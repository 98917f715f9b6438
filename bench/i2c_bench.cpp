// The two largest I2C transfers through the library against the simulated
// adapter: a 65535-byte read of a register slave in one exchange, and a
// 64 KiB write of a 24C512 EEPROM at 0xA0 in 512 page frames of 128 bytes.
// As the baselines in the same run, raw Unix-socket round trips of the same
// sizes (read: 6 bytes out, 65537 back; EEPROM: per page 8 + 128 out, 1
// back). Prints both ratios.
#include <benchmark/benchmark.h>
#include <quarnel.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "plovixsim/simulator.h"

namespace {

constexpr std::uint8_t kRegisters = 0x50;
constexpr std::uint8_t kEeprom = 0xA0;
constexpr std::uint8_t kChip24C512 = 9;
constexpr std::uint16_t kReadLength = 65535;
constexpr std::size_t kReadFrame = 6;
constexpr std::size_t kReadAnswer = kReadLength + 2;
constexpr std::uint32_t kEepromSize = 64 * 1024;
constexpr std::uint16_t kPage = 128;
constexpr std::size_t kPageFrame = 8 + kPage;  // I2C header, two address bytes, the page
constexpr std::size_t kPageAnswer = 1;
// A data length is 16 bits wide, so the 64 KiB go in two calls of 256 pages.
constexpr std::uint16_t kEepromHalf = kEepromSize / 2;

std::uint8_t deviceIndex = NO_DEVICE;

void BM_LibraryI2cRead(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(kReadLength);
  for (auto _ : state) {
    if (!TAQIO_I2cRead(deviceIndex, kRegisters, nullptr, 0, buffer.data(), kReadLength)) {
      state.SkipWithError("read failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kReadLength);
}

void BM_LibraryEepromWrite(benchmark::State& state) {
  std::vector<std::uint8_t> data(kEepromSize, 0xA5);
  for (auto _ : state) {
    for (std::uint32_t address = 0; address < kEepromSize; address += kEepromHalf) {
      if (!TAQIO_I2cWriteEEProm(deviceIndex, kEeprom, kChip24C512, address, data.data() + address,
                                kEepromHalf)) {
        state.SkipWithError("EEPROM write failed");
        return;
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kEepromSize);
}

void BM_RawI2cRead(benchmark::State& state) {
  bench::RawRoundTrips(state, {{kReadFrame, kReadAnswer}}, kReadLength);
}

void BM_RawEepromWrite(benchmark::State& state) {
  bench::RawRoundTrips(
      state, std::vector<bench::RawExchange>(kEepromSize / kPage, {kPageFrame, kPageAnswer}),
      kEepromSize);
}

BENCHMARK(BM_LibraryI2cRead)->Unit(benchmark::kMicrosecond)->Apply(bench::Medians);
BENCHMARK(BM_RawI2cRead)->Unit(benchmark::kMicrosecond)->Apply(bench::Medians);
BENCHMARK(BM_LibraryEepromWrite)->Unit(benchmark::kMillisecond)->Apply(bench::Medians);
BENCHMARK(BM_RawEepromWrite)->Unit(benchmark::kMillisecond)->Apply(bench::Medians);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAgainstSimulatedAdapter(
      argc, argv, &deviceIndex,
      [](plovixsim::AdapterFirmware& firmware, std::string* error) {
        return firmware.AttachRegisterSlave(kRegisters, error) &&
               firmware.AttachEeprom(kChip24C512, kEeprom, error);
      },
      [](bench::RatioReporter& reporter) {
        const bool read = bench::PrintRatio(reporter, "65535-byte I2C read", "BM_LibraryI2cRead",
                                            "BM_RawI2cRead", " (target <= 1.2x)");
        const bool write =
            bench::PrintRatio(reporter, "64 KiB EEPROM write", "BM_LibraryEepromWrite",
                              "BM_RawEepromWrite", " (target <= 1.3x)");
        return read || write;
      });
}
