// The data editor against its baselines, measured in the same run:
//   append: 16 MiB in 4096-byte InsertBuf calls against a plain
//           std::vector<uint8_t> append (target: at most 10x);
//   paint:  one full repaint with a 64 MiB buffer against one with 1 KiB
//           (target: at most 1.5x, since only the visible rows are drawn).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "editor/data_editor.h"

namespace {

constexpr std::size_t kAppendTotal = 16u << 20;
constexpr std::size_t kChunkSize = 4096;

// Built on the first call and shared by both append benchmarks, which fetch it before their timed
// loops, so filling it is not measured.
const std::vector<std::uint8_t>& Chunk() {
  static const std::vector<std::uint8_t> chunk = [] {
    std::vector<std::uint8_t> bytes(kChunkSize);
    // The cast keeps the low byte: i = 9 gives 279, stored as 23.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31);
    return bytes;
  }();
  return chunk;
}

void VectorAppend(benchmark::State& state) {
  const std::vector<std::uint8_t>& chunk = Chunk();
  for (auto _ : state) {
    // A fresh vector per iteration, without reserve, keeps the cost of growing from empty in the
    // measurement.
    std::vector<std::uint8_t> bytes;
    for (std::size_t done = 0; done < kAppendTotal; done += kChunkSize)
      bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    benchmark::DoNotOptimize(bytes.data());
  }
}

void EditorAppend(benchmark::State& state) {
  const std::vector<std::uint8_t>& chunk = Chunk();
  for (auto _ : state) {
    TTessarel editor;
    // The current size is the insert offset, so each chunk lands at the end. 16 MiB in 4096-byte
    // chunks makes 4096 calls, with no partial chunk because the total is a multiple of the chunk
    // size.
    for (std::size_t done = 0; done < kAppendTotal; done += kChunkSize)
      editor.InsertBuf(editor.GetBufSize(), chunk.data(), std::int32_t(chunk.size()));
    benchmark::DoNotOptimize(editor.GetBuf());
  }
}

void Repaint(benchmark::State& state, std::size_t size) {
  TTessarel editor;
  // The same widget size for both buffers leaves the amount of data as the only difference between
  // the two repaint benchmarks.
  editor.resize(550, 184);
  std::vector<std::uint8_t> bytes(size, 0x5A);
  // The length is passed as 32 bits signed; the larger case, 67108864 bytes, fits.
  editor.InsertBuf(0, bytes.data(), std::int32_t(bytes.size()));
  bytes = {};
  QImage target(editor.size(), QImage::Format_ARGB32_Premultiplied);
  // Filling the editor and allocating the image stay outside the loop, so only render is timed.
  for (auto _ : state) {
    editor.render(&target);
    benchmark::DoNotOptimize(target.bits());
  }
}

void RepaintSmall(benchmark::State& state) { Repaint(state, 1u << 10); }

void RepaintLarge(benchmark::State& state) { Repaint(state, 64u << 20); }

BENCHMARK(VectorAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(RepaintSmall)->Unit(benchmark::kMicrosecond);
BENCHMARK(RepaintLarge)->Unit(benchmark::kMicrosecond);

// Console output as usual, plus each benchmark's time per iteration.
class RecordingReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregate rows are skipped; with repetitions the last one overwrites the earlier ones. The
    // time is in the unit the benchmark was registered with, so a ratio is valid only between two
    // benchmarks of the same unit.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration)
        seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when QApplication is constructed, so the default must be set before
  // that; a value from the caller wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Gives -1 when either benchmark has no recorded time, for example when a command-line filter
  // left it out.
  const auto ratio = [&](const char* measured, const char* baseline) {
    const auto a = reporter.seconds.find(measured);
    const auto b = reporter.seconds.find(baseline);
    return a == reporter.seconds.end() || b == reporter.seconds.end() || b->second <= 0
               ? -1.0
               : a->second / b->second;
  };
  std::printf("append ratio (editor / vector): %.2fx (target <= 10x)\n",
              ratio("EditorAppend", "VectorAppend"));
  std::printf("paint ratio (64 MiB / 1 KiB):    %.2fx (target <= 1.5x)\n",
              ratio("RepaintLarge", "RepaintSmall"));
  benchmark::Shutdown();
  return 0;
}
