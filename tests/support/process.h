// Child processes for tests that need a second process: the child's stdin
// and stdout are pipes (stderr optionally merged into stdout), and its
// output is read line by line with a deadline.
#ifndef PLOVIX_TESTS_PROCESS_H
#define PLOVIX_TESTS_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Starts argv[0] (a path) with the rest as arguments. `env` entries
  // ("NAME=value") are added to this process's environment for the child.
  // Null when the program cannot be started.
  static std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& env = {},
                                             bool mergeStderr = false);
  ~ChildProcess();  // kills a child still running and reaps it
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  bool WriteLine(const std::string& line);
  void CloseInput();
  // The next line of output without its newline; nullopt at end of output
  // or when the deadline passes first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds deadline);
  // Reads lines until one contains `text`; that line, or nullopt.
  std::optional<std::string> WaitForLine(const std::string& text,
                                         std::chrono::milliseconds deadline);
  // Everything the child writes until it closes its output (or the deadline).
  std::string ReadAll(std::chrono::milliseconds deadline);

  void Signal(int signal);
  // The exit status (128 + signal number for a child killed by a signal),
  // or nullopt when it has not ended within the deadline.
  std::optional<int> Wait(std::chrono::milliseconds deadline);

 private:
  ChildProcess() = default;
  bool FillBuffer(std::chrono::steady_clock::time_point end);

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
  bool outputEnded_ = false;
  std::optional<int> status_;
};

struct ProgramResult {
  int status;          // exit status; -1 when it did not end in time
  std::string output;  // stdout and stderr together
};

// Runs a program to its end with stdin closed.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& env = {},
                         std::chrono::milliseconds deadline = std::chrono::seconds(30));

// The user a test running as root switches to (nobody), so that folder and
// file permissions count.
inline constexpr uid_t kOtherUser = 65534;

// Runs `body` in a forked copy of this process, switched to kOtherUser first
// when `asOtherUser`, and returns what it returned; nullopt when the child
// could not be made or switched, or did not report.
std::optional<std::string> RunInChild(const std::function<std::string()>& body,
                                      bool asOtherUser = false);

#endif  // PLOVIX_TESTS_PROCESS_H
