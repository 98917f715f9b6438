// Reading the trace log "plovix.log" that the library writes in the current
// directory (each test case runs in a fresh one).
#ifndef PLOVIX_TESTS_TRACE_LOG_H
#define PLOVIX_TESTS_TRACE_LOG_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_files.h"
#include "trace.h"

namespace trace_log {

// The file's bytes, CR LF line ends kept; empty when there is no file.
inline std::string Read(const char* path = "plovix.log") { return FileText(path); }

// Closes the trace log, so that every line written is on disk, and reads it.
inline std::string CloseAndRead() {
  quarnel::CloseLogFile();
  return Read();
}

// The lines of a log, without their line ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Success when `text` ends with `tail`; the failure shows both.
inline ::testing::AssertionResult EndsWith(const std::string& text, const std::string& tail) {
  if (text.size() >= tail.size() &&
      text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the log\n" << text << "does not end with\n" << tail;
}

}  // namespace trace_log

#endif  // PLOVIX_TESTS_TRACE_LOG_H
