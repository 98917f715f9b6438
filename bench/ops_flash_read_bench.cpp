// Reading a 2 MiB SPI flash in 4096-byte blocks, each followed by a status
// poll (0x05), through the library against the simulated adapter; and, as
// the baseline in the same run, raw Unix-socket round trips of the same
// sizes (9 bytes out, 4098 back; 6 out, 3 back). Prints the ratio.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plovixsim/simulator.h"
#include "quarnel.h"

namespace {

constexpr std::uint32_t kFlashSize = 2 * 1024 * 1024;
constexpr std::uint16_t kBlock = 4096;
constexpr std::size_t kReadFrame = 5 + 4;    // SPI header, opcode and 24-bit address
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

bool SendAll(int fd, const std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool RecvAll(int fd, std::uint8_t* data, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::recv(fd, data, length, 0);
    if (n <= 0) return false;
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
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
      if (!RecvAll(fd, in.data(), kReadFrame) || !SendAll(fd, out.data(), kReadAnswer)) break;
      if (!RecvAll(fd, in.data(), kStatusFrame) || !SendAll(fd, out.data(), kStatusAnswer)) break;
    }
  });
  std::vector<std::uint8_t> request(kReadFrame, 0x82), answer(kReadAnswer);
  for (auto _ : state) {
    for (std::uint32_t address = 0; address < kFlashSize; address += kBlock) {
      if (!SendAll(fds[0], request.data(), kReadFrame) ||
          !RecvAll(fds[0], answer.data(), kReadAnswer) ||
          !SendAll(fds[0], request.data(), kStatusFrame) ||
          !RecvAll(fds[0], answer.data(), kStatusAnswer)) {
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

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      realTimes[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> realTimes;
};

}  // namespace

int main(int argc, char** argv) {
  // The library maps its device table when it is loaded, so a private
  // device directory must be in the environment before the program starts.
  if (std::getenv("QUARNEL_DEVICE_DIR") == nullptr) {
    char dir[] = "/tmp/plovix-bench.XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    ::setenv("QUARNEL_DEVICE_DIR", dir, 1);
    ::setenv("PLOVIX_BENCH_OWN_DIR", "1", 1);
    ::execv("/proc/self/exe", argv);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  int status = 0;
  {
    plovixsim::Simulator sim;
    plovixsim::AdapterFirmware& firmware = sim.Plug("BENCH00001");
    std::string error;
    if (!firmware.AttachSpiFlash("2M", false, &error)) {
      std::fprintf(stderr, "no flash: %s\n", error.c_str());
      return 1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((deviceIndex = TAQIO_OpenDevice()) == NO_DEVICE && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (deviceIndex == NO_DEVICE) {
      std::fprintf(stderr, "the library did not open the simulated adapter\n");
      return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double library = reporter.realTimes["BM_LibraryFlashRead"];
    const double raw = reporter.realTimes["BM_RawSocketTransfers"];
    if (library > 0 && raw > 0) {
      std::printf("library / raw socket = %.2fx (target <= 1.2x)\n", library / raw);
    } else {
      status = 1;
    }
    TAQIO_CloseDevice(deviceIndex);
    sim.Shutdown();
  }
  benchmark::Shutdown();
  if (std::getenv("PLOVIX_BENCH_OWN_DIR") != nullptr) {
    std::error_code ignored;
    std::filesystem::remove_all(std::getenv("QUARNEL_DEVICE_DIR"), ignored);
  }
  return status;
}
