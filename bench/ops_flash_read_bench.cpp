// Reading a 2 MiB SPI flash in 4096-byte blocks, each followed by a status
// poll (0x05), through the library against the simulated adapter; and, as
// the baseline in the same run, raw Unix-socket round trips of the same
// sizes (9 bytes out, 4098 back; 6 out, 3 back). Prints the ratio.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "plovixsim/simulator.h"
#include "quarnel.h"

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

// The other end answers each request of a known size with its answer size.
void BM_RawSocketTransfers(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  std::thread peer([fd = fds[1]] {
    std::vector<std::uint8_t> in(kReadFrame), out(kReadAnswer, 0x5A);
    for (;;) {
      if (!bench::RecvAll(fd, in.data(), kReadFrame) ||
          !bench::SendAll(fd, out.data(), kReadAnswer) ||
          !bench::RecvAll(fd, in.data(), kStatusFrame) ||
          !bench::SendAll(fd, out.data(), kStatusAnswer)) {
        break;
      }
    }
  });
  std::vector<std::uint8_t> request(kReadFrame, 0x82), answer(kReadAnswer);
  for (auto _ : state) {
    for (std::uint32_t address = 0; address < kFlashSize; address += kBlock) {
      if (!bench::SendAll(fds[0], request.data(), kReadFrame) ||
          !bench::RecvAll(fds[0], answer.data(), kReadAnswer) ||
          !bench::SendAll(fds[0], request.data(), kStatusFrame) ||
          !bench::RecvAll(fds[0], answer.data(), kStatusAnswer)) {
        state.SkipWithError("socket transfer failed");
        break;
      }
    }
  }
  ::shutdown(fds[0], SHUT_RDWR);
  ::close(fds[0]);
  peer.join();
  ::close(fds[1]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFlashSize);
}

BENCHMARK(BM_LibraryFlashRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSocketTransfers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::RunAgainstSimulatedAdapter(
      argc, argv, &deviceIndex,
      [](plovixsim::AdapterFirmware& firmware, std::string* error) {
        return firmware.AttachSpiFlash("2M", false, error);
      },
      [](bench::RatioReporter& reporter) {
        return bench::PrintRatio(reporter, "2 MiB flash read", "BM_LibraryFlashRead",
                                 "BM_RawSocketTransfers", " (target <= 1.2x)");
      });
}
