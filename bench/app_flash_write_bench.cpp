// Erasing, programming and verifying a 2 MiB image through the application's
// flash write path (the flash programmer behind "Do write" with "Flash"
// checked, default configuration) against a simulated W25Q16 without busy
// times; and, as the baseline in the same run, raw Unix-socket round trips of
// the very exchanges that path made (taken from the adapter's frame record:
// each frame out, a read's answer or one byte back). Prints the ratio and the
// time of the whole operation.
#include <benchmark/benchmark.h>
#include <quarnel.h>

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "editor/data_editor.h"
#include "flash/flash_programmer.h"
#include "function_config.h"
#include "plovixsim/simulator.h"
#include "widgets/ui_seams.h"

namespace {

constexpr std::uint32_t kImageSize = 2u << 20;
constexpr const char* kSerial = "BENCH00001";

std::uint8_t deviceIndex = NO_DEVICE;
TTessarel* writeEditor = nullptr;
std::vector<bench::RawExchange> exchanges;  // those of one write path, in order

class BenchSeams final : public UiSeams {
 public:
  void ShowMessage(const QString& text) override { messages << text; }
  bool AskYesNo(const QString&) override { return false; }
  std::optional<QString> RunFileDialog(QWidget*, const FileDialogRequest&) override {
    return std::nullopt;
  }
  QStringList messages;
};

BenchSeams seams;

// One erase, program and verify of the write editor at address 0.
bool WriteImage() {
  seams.messages.clear();
  FlashProgrammer(deviceIndex, FlashConfigFromImage(DEFAULT_FLASH_CONFIG), seams)
      .WriteFromEditor(3, 0, *writeEditor);
  if (seams.messages == QStringList{QStringLiteral("Write completed!")}) return true;
  std::fprintf(stderr, "write path: %s\n", qPrintable(seams.messages.join(QStringLiteral(" | "))));
  return false;
}

// What the write path sent, as exchanges: SPI reads get their answer back,
// writes only their completion.
bool RecordExchanges(plovixsim::Simulator& sim) {
  sim.ClearFrames(kSerial);
  if (!WriteImage()) return false;
  for (const plovixsim::FrameRecord& record : sim.Frames(kSerial)) {
    const plovixsim::Bytes& frame = record.bytes;
    if (record.kind != plovixsim::FrameKind::kBulk || frame.size() < 5) return false;
    const std::size_t length = std::size_t{frame[3]} << 8 | frame[4];
    exchanges.push_back({frame.size(), frame[1] == SUB_READ ? length + 2 : 1});
  }
  return !exchanges.empty();
}

void BM_AppFlashWrite(benchmark::State& state) {
  for (auto _ : state) {
    if (!WriteImage()) {
      state.SkipWithError("the write path failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kImageSize);
}

void BM_RawSocketExchanges(benchmark::State& state) {
  bench::RawRoundTrips(state, exchanges, kImageSize);
}

BENCHMARK(BM_AppFlashWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawSocketExchanges)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  bench::EnsurePrivateDeviceDirectory(argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  int status = 1;
  {
    plovixsim::Simulator sim;
    std::string error;
    if (sim.Plug(kSerial).AttachSpiFlash("W25Q16", false, &error))
      deviceIndex = bench::OpenSimulatedAdapter();
    else
      std::fprintf(stderr, "cannot attach the flash: %s\n", error.c_str());
    TTessarel editor;
    writeEditor = &editor;
    std::vector<std::uint8_t> image(kImageSize);
    std::uint32_t seed = 1;
    for (std::uint8_t& byte : image) {
      seed = seed * 1103515245u + 12345u;
      byte = static_cast<std::uint8_t>(seed >> 16);
    }
    editor.InsertBuf(0, image.data(), static_cast<std::int32_t>(image.size()));
    if (deviceIndex != NO_DEVICE && RecordExchanges(sim)) {
      std::printf("one write path: %zu exchanges\n", exchanges.size());
      bench::RatioReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      if (bench::PrintRatio(reporter, "2 MiB erase, program and verify", "BM_AppFlashWrite",
                            "BM_RawSocketExchanges", " (target <= 1.3x)")) {
        std::printf("whole operation: %.1f ms (raw exchanges: %.1f ms)\n",
                    reporter.realTimes["BM_AppFlashWrite"],
                    reporter.realTimes["BM_RawSocketExchanges"]);
        status = 0;
      }
    }
    if (deviceIndex != NO_DEVICE) TAQIO_CloseDevice(deviceIndex);
    sim.Shutdown();
  }
  benchmark::Shutdown();
  bench::RemovePrivateDeviceDirectory();
  return status;
}
