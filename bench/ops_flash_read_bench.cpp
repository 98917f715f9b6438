// Reading a 2 MiB SPI flash in 4096-byte blocks, each followed by a status
// poll (0x05), through the library against the simulated adapter; and, as
// the baseline in the same run, raw Unix-socket round trips of the same
// sizes (9 bytes out, 4098 back; 6 out, 3 back). Prints the ratio.
#include <benchmark/benchmark.h>
#include <quarnel.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "plovixsim/simulator.h"

namespace {

constexpr std::uint32_t kFlashSize = 2 * 1024 * 1024;
constexpr std::uint16_t kBlock = 4096;
constexpr std::size_t kReadFrame = 5 + 4;  // SPI header, opcode and 24-bit address
constexpr std::size_t kReadAnswer = kBlock + 2;
constexpr std::size_t kStatusFrame = 5 + 1;
constexpr std::size_t kStatusAnswer = 1 + 2;

std::uint8_t deviceIndex = NO_DEVICE;

void BM_LibraryFlashRead(benchmark::State& state) {
  std::vector<std::uint8_t> block(kBlock);
  for (auto _ : state) {
    for (std::uint32_t address = 0; address < kFlashSize; address += kBlock) {
      const std::uint8_t read[] = {0x03, static_cast<std::uint8_t>(address >> 16),
                                   static_cast<std::uint8_t>(address >> 8),
                                   static_cast<std::uint8_t>(address)};
      const std::uint8_t poll[] = {0x05};
      std::uint8_t status = 0;
      if (!TAQIO_SPIRead(deviceIndex, read, sizeof read, block.data(), kBlock) ||
          !TAQIO_SPIRead(deviceIndex, poll, sizeof poll, &status, 1)) {
        state.SkipWithError("transfer failed");
        return;
      }
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFlashSize);
}

// Per block: the read (9 bytes out, 4098 back), then the poll (6 out, 3 back).
void BM_RawSocketTransfers(benchmark::State& state) {
  std::vector<bench::RawExchange> exchanges;
  for (std::uint32_t address = 0; address < kFlashSize; address += kBlock) {
    exchanges.push_back({kReadFrame, kReadAnswer});
    exchanges.push_back({kStatusFrame, kStatusAnswer});
  }
  bench::RawRoundTrips(state, exchanges, kFlashSize);
}

BENCHMARK(BM_LibraryFlashRead)->Unit(benchmark::kMillisecond)->Apply(bench::Medians);
BENCHMARK(BM_RawSocketTransfers)->Unit(benchmark::kMillisecond)->Apply(bench::Medians);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAgainstSimulatedAdapter(
      argc, argv, &deviceIndex,
      [](plovixsim::AdapterFirmware& firmware, std::string* error) {
        return firmware.AttachSpiFlash("2M", false, error);
      },
      [](bench::RatioReporter& reporter) {
        return bench::PrintRatio(reporter, "2 MiB flash read", "BM_LibraryFlashRead",
                                 "BM_RawSocketTransfers", " (target <= 1.25x)");
      });
}
