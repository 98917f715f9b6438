// Diagnostics of the simulated adapter. Host misuse (a request that a real
// part would ignore, such as a program without write enable) is kept apart
// from what the models do not cover and from dropped frames. Lines reach
// stderr only while verbose output is on; the counts are kept always.
#ifndef PLOVIXSIM_MODEL_LOG_H
#define PLOVIXSIM_MODEL_LOG_H

#include <cstddef>
#include <string_view>

namespace plovixsim {

enum class LogKind {
  kHostMisuse,   // the host asked for something the part refuses
  kNotModelled,  // the part would react, the model does not
  kFrame,        // a frame without an answer: unknown, malformed, wrong channel
};

void SetVerbose(bool verbose);
bool Verbose();
void Log(LogKind kind, std::string_view source, std::string_view message);
// Lines of this kind logged since the program started.
std::size_t LogCount(LogKind kind);

}  // namespace plovixsim

#endif  // PLOVIXSIM_MODEL_LOG_H
