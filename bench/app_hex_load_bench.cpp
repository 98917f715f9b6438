// Loading an Intel HEX file of a 16 MiB image (32-byte records, an 04 record
// per 64 KiB) into the I2C write editor through "Load from", against
// `objcopy -I ihex -O binary` of the same file, and the load's peak memory
// against the image size. Targets: at most 0.5x objcopy's time, at most 3x the
// image size in memory.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "main_form.h"
#include "widgets/ui_seams.h"

extern char** environ;

namespace {

constexpr std::size_t kImageSize = 16u << 20;
constexpr std::size_t kRecordBytes = 32;

std::filesystem::path workDir;
std::string hexPath;
std::string objcopyOut;
std::vector<std::uint8_t> expectedImage;
// Fastest single run so far, with 0 meaning none yet; the benchmarks fill both values and main
// prints them.
double bestLoadSeconds = 0;
double bestObjcopySeconds = 0;

// Appends one record as hex text: colon, count, offset with the high byte first, type, data,
// checksum and CRLF. The count must fit in one byte.
void AppendRecord(std::string& out, std::uint8_t type, std::uint16_t offset,
                  const std::uint8_t* data, std::size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  // The checksum covers the header bytes too, so the sum starts with them and the loop adds the
  // data.
  std::uint8_t sum = static_cast<std::uint8_t>(count + (offset >> 8) + (offset & 0xFF) + type);
  auto put = [&out](std::uint8_t b) {
    out += digits[b >> 4];
    out += digits[b & 15];
  };
  out += ':';
  put(static_cast<std::uint8_t>(count));
  put(static_cast<std::uint8_t>(offset >> 8));
  put(static_cast<std::uint8_t>(offset));
  put(type);
  for (std::size_t k = 0; k < count; ++k) {
    put(data[k]);
    sum = static_cast<std::uint8_t>(sum + data[k]);
  }
  // The two's complement makes all bytes of a record add up to 0 modulo 256. For type 04 with data
  // 00 01 the sum is 02 + 04 + 01 = 07, so F9 is written; a sum of 0 gives 0x100, which the cast
  // turns into 00.
  put(static_cast<std::uint8_t>(0x100 - sum));
  out += "\r\n";
}

void WriteHexFile() {
  expectedImage.resize(kImageSize);
  // The fixed seed gives the same image on every run.
  std::uint32_t state = 12345;
  for (auto& b : expectedImage) {
    state = state * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(state >> 16);
  }
  std::string text;
  // A full data record takes 1 + 8 + 64 + 2 + 2 = 77 characters. Reserving 80 for each leaves room
  // for the 256 address records and the end record without a reallocation.
  text.reserve(kImageSize / kRecordBytes * 80);
  for (std::size_t address = 0; address < kImageSize; address += kRecordBytes) {
    // A record's offset has only 16 bits, so the upper half of the address goes ahead in a type 04
    // record. At 0x10000 that is 00 01, and the data offsets start again at 0. No data record
    // crosses such a boundary, because 64 KiB is a multiple of 32.
    if (address % 0x10000 == 0) {
      const std::uint8_t base[2] = {static_cast<std::uint8_t>(address >> 24),
                                    static_cast<std::uint8_t>(address >> 16)};
      AppendRecord(text, 0x04, 0, base, 2);
    }
    AppendRecord(text, 0x00, static_cast<std::uint16_t>(address), expectedImage.data() + address,
                 kRecordBytes);
  }
  AppendRecord(text, 0x01, 0, nullptr, 0);
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before anything loads it.
  std::ofstream(hexPath, std::ios::binary) << text;
}

// Answers every open dialog with the benchmark's file and drops messages.
class BenchSeams final : public UiSeams {
 public:
  void ShowMessage(const QString& text) override {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
  }
  bool AskYesNo(const QString&) override { return false; }
  std::optional<QString> RunFileDialog(QWidget*, const FileDialogRequest&) override {
    return QString::fromStdString(hexPath);
  }
};

// Returns the number after the field's name in the process status, or -1 when there is no such
// line. strtol skips the blanks before the number and stops at the unit.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // With the colon, a longer field name that merely starts with this one does not match.
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

// The shell also returns a nonzero status when it cannot find the command.
bool ObjcopyPresent() { return std::system("objcopy --version > /dev/null 2>&1") == 0; }

bool RunObjcopy() {
  // The arguments go to the program without a shell, so the paths need no quoting; the list must
  // end with a null pointer.
  const char* argv[] = {"objcopy",          "-I",   "ihex", "-O", "binary", hexPath.c_str(),
                        objcopyOut.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "objcopy", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // Success needs both a normal exit and code 0, so death by a signal counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_LoadHexIntoWriteEditor(benchmark::State& state) {
  TMainForm form;
  form.PageControl1->setCurrentWidget(form.I2C);
  for (auto _ : state) {
    // Clearing the previous image is kept out of the library's timing, and the separate clock
    // starts only after it.
    state.PauseTiming();
    form.Tessarel2->Clear();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    form.Button6Click();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The library may call this function several times with different iteration counts, so the
    // best time is kept outside it.
    if (bestLoadSeconds == 0 || seconds < bestLoadSeconds) bestLoadSeconds = seconds;
  }
  // The size is compared first: std::equal reads as many bytes from the editor as the expected
  // image has.
  if (form.Tessarel2->GetBufSize() != kImageSize ||
      !std::equal(expectedImage.begin(), expectedImage.end(), form.Tessarel2->GetBuf()))
    state.SkipWithError("the editor does not hold the image");
}
BENCHMARK(BM_LoadHexIntoWriteEditor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Objcopy(benchmark::State& state) {
  if (!ObjcopyPresent()) {
    state.SkipWithError("objcopy not installed");
    return;
  }
  for (auto _ : state) {
    // The measured time includes starting the process and waiting for its end.
    const auto start = std::chrono::steady_clock::now();
    if (!RunObjcopy()) {
      state.SkipWithError("objcopy failed");
      return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (bestObjcopySeconds == 0 || seconds < bestObjcopySeconds) bestObjcopySeconds = seconds;
  }
  // Reading the result back happens after the loop and does not count as objcopy's time.
  std::ifstream in(objcopyOut, std::ios::binary);
  const std::vector<std::uint8_t> out{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
  if (out != expectedImage) state.SkipWithError("objcopy's output differs from the image");
}
BENCHMARK(BM_Objcopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Peak resident memory that one load adds, with the records it keeps and
// the editor's copy of the image, against the image size.
double MeasurePeakMemoryRatio() {
  TMainForm form;
  form.PageControl1->setCurrentWidget(form.I2C);
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the current size
  // Taken after the form exists, so the form's own memory is not counted as growth.
  const long before = StatusKiB("VmRSS");
  form.Button6Click();
  const long peak = StatusKiB("VmHWM");
  // A load that did not fill the editor would give a meaningless figure, so it yields -1 like an
  // unreadable status.
  if (before < 0 || peak < 0 || form.Tessarel2->GetBufSize() != kImageSize) return -1;
  // The status values are in KiB: a growth of 32768 KiB for the 16 MiB image gives 2.0.
  return double(peak - before) * 1024.0 / double(kImageSize);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The process id keeps simultaneous runs in separate directories.
  workDir = std::filesystem::temp_directory_path() / ("hexbench." + std::to_string(getpid()));
  std::filesystem::create_directories(workDir);
  hexPath = (workDir / "image.hex").string();
  objcopyOut = (workDir / "image.bin").string();
  WriteHexFile();
  BenchSeams seams;
  // Must precede the first Button6Click, which gets its file name through these seams.
  InstallUiSeams(&seams);

  // Measured before the benchmarks, since memory the process kept from earlier loads could be
  // reused and hide part of the growth.
  const double memoryRatio = MeasurePeakMemoryRatio();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("HEX file: %ju bytes for a %zu-byte image\n",
              static_cast<std::uintmax_t>(std::filesystem::file_size(hexPath)), kImageSize);
  // Still 0 when no objcopy run succeeded or the benchmark was filtered out; the check also avoids
  // dividing by zero.
  if (bestObjcopySeconds > 0)
    std::printf("time: load %.1f ms, objcopy %.1f ms, ratio %.2fx (target <= 0.5x)\n",
                bestLoadSeconds * 1e3, bestObjcopySeconds * 1e3,
                bestLoadSeconds / bestObjcopySeconds);
  else
    std::printf("time: load %.1f ms; objcopy absent, no comparison\n", bestLoadSeconds * 1e3);
  std::printf("memory: peak growth %.2fx the image size (target <= 3x)\n", memoryRatio);
  // Removes the pointer to the local seams object before that object is destroyed.
  InstallUiSeams(nullptr);
  std::filesystem::remove_all(workDir);
  return 0;
}
