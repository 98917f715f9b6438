#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Clamped to zero because poll treats a negative timeout as no limit.
int RemainingMs(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv,
                                                  const std::vector<std::string>& env,
                                                  bool mergeStderr) {
  if (argv.empty()) return nullptr;
  int in[2];
  int out[2];
  // Close-on-exec keeps these pipe ends out of other programs started meanwhile; a stray copy of a
  // write end would hold back end of file. The copies dup2 makes in the child do not carry the
  // flag.
  if (::pipe2(in, O_CLOEXEC) != 0) return nullptr;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return nullptr;
  }
  // Everything the child needs is built before fork.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  for (const std::string& entry : env) {
    // The name keeps its '=', so that setting "A=1" replaces "A=0" but leaves "AB=0" alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    environment.push_back(entry);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Filled only once `environment` is complete, since growing that vector would move the strings
  // these pointers refer to.
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // From here to execve the child makes only async-signal-safe calls, as another thread may have
  // held the allocator's lock at the fork. If execve fails, the child exits with 127, which the
  // caller learns from Wait.
  const pid_t pid = ::fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    if (mergeStderr) ::dup2(out[1], 2);
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  std::unique_ptr<ChildProcess> child(new ChildProcess);
  child->pid_ = pid;
  child->input_ = in[1];
  child->output_ = out[0];
  return child;
}

ChildProcess::~ChildProcess() {
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (input_ >= 0) ::close(input_);
  if (output_ >= 0) ::close(output_);
}

bool ChildProcess::WriteLine(const std::string& line) {
  if (input_ < 0) return false;
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void ChildProcess::CloseInput() {
  if (input_ >= 0) ::close(input_);
  // With -1 stored, later writes return false and the descriptor number, which may be reused, is
  // not closed twice.
  input_ = -1;
}

// Does at most one poll and one read. False means a timeout, an interrupted poll or the end of
// output; outputEnded_ tells the last apart.
bool ChildProcess::FillBuffer(Clock::time_point end) {
  if (outputEnded_) return false;
  pollfd p{output_, POLLIN, 0};
  const int ready = ::poll(&p, 1, RemainingMs(end));
  if (ready <= 0) return false;
  char chunk[4096];
  const ssize_t n = ::read(output_, chunk, sizeof(chunk));
  if (n <= 0) {
    if (n < 0 && errno == EINTR) return true;
    outputEnded_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    // The buffer is searched before the clock matters, so a line already received is returned even
    // with a zero deadline. An unfinished last line stays buffered for ReadAll.
    const auto newline = buffer_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      return line;
    }
    if (!FillBuffer(end)) {
      if (Clock::now() < end && !outputEnded_) continue;
      return std::nullopt;
    }
  }
}

std::optional<std::string> ChildProcess::WaitForLine(const std::string& text,
                                                     std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (Clock::now() < end) {
    const auto line =
        ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
    if (!line) return std::nullopt;
    if (line->find(text) != std::string::npos) return line;
  }
  return std::nullopt;
}

std::string ChildProcess::ReadAll(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while (!outputEnded_ && Clock::now() < end) FillBuffer(end);
  std::string all;
  all.swap(buffer_);
  return all;
}

void ChildProcess::Signal(int signal) {
  if (!status_ && pid_ > 0) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds deadline) {
  if (status_) return status_;
  const auto end = Clock::now() + deadline;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      // A child killed by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= end) return std::nullopt;
    // waitpid has no timeout, so the child is polled every 5 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         std::chrono::milliseconds deadline) {
  auto child = ChildProcess::Start(argv, env, true);
  if (!child) return ProgramResult{-1, "cannot start " + (argv.empty() ? "" : argv[0])};
  child->CloseInput();
  // Output is drained before waiting, because a child blocked on a full pipe would never exit.
  // Each of the two steps gets the whole deadline.
  ProgramResult result{-1, child->ReadAll(deadline)};
  if (const auto status = child->Wait(deadline)) result.status = *status;
  return result;
}

std::optional<std::string> RunInChild(const std::function<std::string()>& body, bool asOtherUser) {
  int ends[2];
  if (::pipe(ends) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    if (asOtherUser && (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)) ::_exit(1);
    const std::string report = body();
    const bool sent =
        ::write(ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(ends[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  ::close(ends[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return std::nullopt;
  return report;
}
