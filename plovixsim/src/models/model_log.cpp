/*
 * Counts events by kind and, in verbose mode, prints them to stderr. The state is atomic, so
 * threads may log at the same time.
 */
#include "plovixsim/model_log.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace plovixsim {
namespace {

std::atomic<bool> verbose{false};
// Indexed by the LogKind value; a further kind needs a larger array.
std::atomic<std::size_t> counts[3];

const char* KindWord(LogKind kind) {
  switch (kind) {
    case LogKind::kHostMisuse:
      return "host misuse";
    case LogKind::kNotModelled:
      return "not modelled";
    case LogKind::kFrame:
      return "frame dropped";
  }
  return "";
}

}  // namespace

void SetVerbose(bool on) { verbose.store(on); }

bool Verbose() { return verbose.load(); }

void Log(LogKind kind, std::string_view source, std::string_view message) {
  // Counted before the verbose check, so LogCount also covers events that were not printed.
  counts[static_cast<int>(kind)].fetch_add(1);
  if (!verbose.load()) return;
  std::string line = "plovixsim: ";
  line += KindWord(kind);
  line += ": ";
  line += source;
  line += ": ";
  line += message;
  line += '\n';
  std::fputs(line.c_str(), stderr);
}

std::size_t LogCount(LogKind kind) { return counts[static_cast<int>(kind)].load(); }

}  // namespace plovixsim
