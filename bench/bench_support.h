// Pieces the library benchmarks share: whole-buffer socket I/O for the raw
// baselines, a reporter that keeps each benchmark's real time so the ratio
// can be printed, a private device directory, and opening the simulated
// adapter.
#ifndef PLOVIX_BENCH_SUPPORT_H
#define PLOVIX_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <quarnel.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "plovix_driver/wire.h"
#include "plovixsim/simulator.h"

namespace bench {

// Whole-buffer socket I/O for the raw baselines: the wire's own helpers.
using plovix_driver::wire::RecvAll;
using plovix_driver::wire::SendAll;

// One round trip of a raw baseline: `out` bytes sent, `back` bytes received.
struct RawExchange {
  std::size_t out;
  std::size_t back;
};

// The raw baseline: on each iteration, `exchanges` in order over a Unix
// socket pair whose other end answers each with its `back` bytes. `bytes`
// are counted per iteration.
inline void RawRoundTrips(benchmark::State& state, const std::vector<RawExchange>& exchanges,
                          std::int64_t bytes) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair failed");
    return;
  }
  std::size_t largestOut = 1, largestBack = 1;
  for (const RawExchange& exchange : exchanges) {
    largestOut = std::max(largestOut, exchange.out);
    largestBack = std::max(largestBack, exchange.back);
  }
  std::thread peer([fd = fds[1], &exchanges, largestOut, largestBack] {
    std::vector<std::uint8_t> request(largestOut), answer(largestBack, 0x5A);
    for (;;) {
      for (const RawExchange& exchange : exchanges) {
        if (!RecvAll(fd, request.data(), exchange.out) ||
            !SendAll(fd, answer.data(), exchange.back))
          return;
      }
    }
  });
  std::vector<std::uint8_t> request(largestOut, 0x82), answer(largestBack);
  for (auto _ : state) {
    for (const RawExchange& exchange : exchanges) {
      if (!SendAll(fds[0], request.data(), exchange.out) ||
          !RecvAll(fds[0], answer.data(), exchange.back)) {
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

// Keeps each benchmark's real time for the ratio: the median of its
// repetitions, because the machine's other load makes single runs wander.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
        realTimes[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> realTimes;
};

// Seven repetitions in real time, reported as their aggregates (for
// BENCHMARK(...)->Apply(bench::Medians)).
inline void Medians(benchmark::internal::Benchmark* b) {
  b->UseRealTime()->Repetitions(7)->ReportAggregatesOnly(true);
}

// benchmark::Initialize with the repetitions of all benchmarks run in random
// order, so that a library benchmark and its raw baseline meet the same
// changes of the machine's load; a flag on the command line still decides.
inline void Initialize(int* argc, char** argv) {
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + *argc);
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
}

// Prints library / raw for two measured benchmarks; false when one of them
// was not measured.
inline bool PrintRatio(RatioReporter& reporter, const char* what, const char* library,
                       const char* raw, const char* target) {
  const double a = reporter.realTimes[library];
  const double b = reporter.realTimes[raw];
  if (a <= 0 || b <= 0) return false;
  std::printf("%s: library / raw socket = %.2fx%s\n", what, a / b, target);
  return true;
}

// The library maps its device table when it is loaded, so a private device
// directory must be in the environment before the program starts: without
// one, the program starts itself again with one. Returns only when set.
inline void EnsurePrivateDeviceDirectory(char** argv) {
  if (std::getenv("QUARNEL_DEVICE_DIR") != nullptr) return;
  char dir[] = "/tmp/plovix-bench.XXXXXX";
  if (::mkdtemp(dir) == nullptr) std::exit(1);
  ::setenv("QUARNEL_DEVICE_DIR", dir, 1);
  ::setenv("PLOVIX_BENCH_OWN_DIR", "1", 1);
  ::execv("/proc/self/exe", argv);
  std::exit(1);
}

inline void RemovePrivateDeviceDirectory() {
  if (std::getenv("PLOVIX_BENCH_OWN_DIR") == nullptr) return;
  std::error_code ignored;
  std::filesystem::remove_all(std::getenv("QUARNEL_DEVICE_DIR"), ignored);
}

// Waits (up to 10 s) until the library sees the plugged adapter and opens it.
inline std::uint8_t OpenSimulatedAdapter() {
  std::uint8_t index = NO_DEVICE;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((index = TAQIO_OpenDevice()) == NO_DEVICE && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (index == NO_DEVICE) std::fprintf(stderr, "the library did not open the simulated adapter\n");
  return index;
}

// The body of a library benchmark's main: a simulator on a private device
// directory with one adapter, set up by `attach` (false with `*error` when it
// cannot be), opened into `*deviceIndex`; then the benchmarks, and `report`
// prints their ratios (false when nothing could be measured).
inline int RunAgainstSimulatedAdapter(
    int argc, char** argv, std::uint8_t* deviceIndex,
    const std::function<bool(plovixsim::AdapterFirmware&, std::string*)>& attach,
    const std::function<bool(RatioReporter&)>& report) {
  EnsurePrivateDeviceDirectory(argv);
  Initialize(&argc, argv);
  int status = 0;
  {
    plovixsim::Simulator sim;
    std::string error;
    if (!attach(sim.Plug("BENCH00001"), &error)) {
      std::fprintf(stderr, "cannot set up the adapter: %s\n", error.c_str());
      return 1;
    }
    *deviceIndex = OpenSimulatedAdapter();
    if (*deviceIndex == NO_DEVICE) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!report(reporter)) status = 1;
    TAQIO_CloseDevice(*deviceIndex);
    sim.Shutdown();
  }
  benchmark::Shutdown();
  RemovePrivateDeviceDirectory();
  return status;
}

}  // namespace bench

#endif  // PLOVIX_BENCH_SUPPORT_H
