// The simulator's command parser: each input line is one command of a
// running plovixsim, its words split at blanks, run on a hosted simulator.
// Every command ends with status 0, 1 or 2, and a refusal always says why, in
// lines that end with a line break.
//
// File arguments stay in a private working directory: a '/' in a word
// becomes '_'. Each input starts from no adapter and no file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/sim_commands.h"
#include "plovixsim/model_log.h"
#include "plovixsim/simulator.h"

namespace {

namespace driver = plovixsim::driver;

constexpr std::size_t kMaxLines = 32;  // commands run per input

std::string workDir;
plovixsim::Simulator* simulator = nullptr;

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) {
    for (char& c : word) {
      if (c == '/') c = '_';
    }
    words.push_back(word);
  }
  return words;
}

void StartAfresh() {
  for (const std::string& serial : simulator->Serials()) simulator->Unplug(serial);
  simulator->UnplugForeign();
  plovixsim::SetVerbose(false);
  for (const auto& entry : std::filesystem::directory_iterator(workDir)) {
    if (entry.path().filename() != "dev") std::filesystem::remove_all(entry.path());
  }
}

void RemoveWorkDir() { std::filesystem::remove_all(workDir); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In the working directory, which run-fuzz.sh removes also after a crash.
  char dir[] = "sim-fuzz.XXXXXX";
  if (::mkdtemp(dir) == nullptr) std::abort();
  workDir = std::filesystem::absolute(dir).string();
  if (::chdir(workDir.c_str()) != 0) std::abort();
  std::filesystem::create_directory(workDir + "/dev");
  std::filesystem::permissions(workDir + "/dev", std::filesystem::perms::owner_all);
  std::atexit(RemoveWorkDir);
  simulator = new plovixsim::Simulator(workDir + "/dev");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  for (std::size_t n = 0; n < kMaxLines && std::getline(in, line); ++n) {
    const std::vector<std::string> args = Words(line);
    std::string output;
    const int status = driver::RunSimCommand(*simulator, args, &output);
    const bool known = status == driver::kStatusOk || status == driver::kStatusFailed ||
                       status == driver::kStatusUsage;
    if (!known || (status != driver::kStatusOk && output.empty()) ||
        (!output.empty() && output.back() != '\n')) {
      std::fprintf(stderr, "command \"%s\": status %d, output \"%s\"\n", line.c_str(), status,
                   output.c_str());
      std::abort();
    }
  }
  StartAfresh();
  return 0;
}
