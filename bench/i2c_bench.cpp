// The two largest I2C transfers through the library against the simulated
// adapter: a 65535-byte read of a register slave in one exchange, and a
// 64 KiB write of a 24C512 EEPROM at 0xA0 in 512 page frames of 128 bytes.
// As the baselines in the same run, raw Unix-socket round trips of the same
// sizes (read: 6 bytes out, 65537 back; EEPROM: per page 8 + 128 out, 1
// back). Prints both ratios.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "plovixsim/simulator.h"
#include "quarnel.h"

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

// A socket pair whose other end answers every request of `in` bytes with
// `out` bytes; `transfers` round trips per iteration.
void RawRoundTrips(benchmark::State& state, std::size_t in, std::size_t out, int transfers,
                   std::int64_t bytes) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  std::thread peer([fd = fds[1], in, out] {
    std::vector<std::uint8_t> request(in), answer(out, 0x5A);
    while (bench::RecvAll(fd, request.data(), in) && bench::SendAll(fd, answer.data(), out)) {
    }
  });
  std::vector<std::uint8_t> request(in, 0x81), answer(out);
  for (auto _ : state) {
    for (int i = 0; i < transfers; ++i) {
      if (!bench::SendAll(fds[0], request.data(), in) ||
          !bench::RecvAll(fds[0], answer.data(), out)) {
        state.SkipWithError("socket transfer failed");
        break;
      }
    }
  }
  ::shutdown(fds[0], SHUT_RDWR);
  ::close(fds[0]);
  peer.join();
  ::close(fds[1]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

void BM_RawI2cRead(benchmark::State& state) {
  RawRoundTrips(state, kReadFrame, kReadAnswer, 1, kReadLength);
}

void BM_RawEepromWrite(benchmark::State& state) {
  RawRoundTrips(state, kPageFrame, kPageAnswer, kEepromSize / kPage, kEepromSize);
}

BENCHMARK(BM_LibraryI2cRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RawI2cRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LibraryEepromWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawEepromWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        const bool write = bench::PrintRatio(reporter, "64 KiB EEPROM write",
                                             "BM_LibraryEepromWrite", "BM_RawEepromWrite", "");
        return read || write;
      });
}
