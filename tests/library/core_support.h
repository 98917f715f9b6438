// Helpers of the device-table, hot-plug and channel tests: the hot-plug
// callback's record, the peer process (a second process with the library
// loaded), and the wait for a process's notice watch.
#ifndef PLOVIX_TESTS_LIBRARY_CORE_SUPPORT_H
#define PLOVIX_TESTS_LIBRARY_CORE_SUPPORT_H

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/sim_fixture.h"
#include "support/test_files.h"

namespace core_test {

using Event = std::pair<int, std::uint32_t>;  // deviceIndex, USB_PLUGGED or USB_REMOVED
using Events = std::vector<Event>;

// What this process's hot-plug callback was told, in order.
class EventLog {
 public:
  static EventLog& Instance() {
    static EventLog* const log = new EventLog;
    return *log;
  }
  static bool Callback(std::uint8_t deviceIndex, std::uint32_t event) {
    Instance().Add(deviceIndex, event);
    return true;
  }
  void Add(int index, std::uint32_t event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(index, event);
    changed_.notify_all();
  }
  // All events once there are at least `count` of them (or at the deadline).
  Events WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kWaitDeadline, [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Events events_;
};

// True once the process `pid` watches `directory` for device notices: its
// message-window thread has registered, so no later arrival escapes it.
inline bool WatchesDirectory(pid_t pid, const std::string& directory) {
  struct stat dir {};
  if (::stat(directory.c_str(), &dir) != 0) return false;
  std::ostringstream inode;
  inode << "ino:" << std::hex << dir.st_ino << ' ';
  const std::string fdinfo = "/proc/" + std::to_string(pid) + "/fdinfo";
  DIR* entries = ::opendir(fdinfo.c_str());
  if (entries == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(entries)) {
    if (entry->d_name[0] == '.') continue;
    const std::string info = FileText(fdinfo + "/" + entry->d_name);
    if (info.find("inotify wd:") != std::string::npos &&
        info.find(inode.str()) != std::string::npos) {
      found = true;
      break;
    }
  }
  ::closedir(entries);
  return found;
}

inline bool WaitForWatch(pid_t pid, const std::string& directory) {
  return WaitUntil([&] { return WatchesDirectory(pid, directory); });
}

// True while every thread of the process `pid` sleeps: a peer's
// message-window thread then waits for messages and writes no trace.
inline bool AllThreadsSleep(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* entries = ::opendir(tasks.c_str());
  if (entries == nullptr) return false;
  bool sleeping = true;
  while (const dirent* entry = ::readdir(entries)) {
    if (entry->d_name[0] == '.') continue;
    const std::string stat = FileText(tasks + "/" + entry->d_name + "/stat");
    const std::size_t name = stat.rfind(')');  // the state follows the command name
    if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'S') {
      sleeping = false;
      break;
    }
  }
  ::closedir(entries);
  return sleeping;
}

// The library peer: one command, one result line; its hot-plug callback's
// "usb <index> <event>" lines are kept apart.
class Peer {
 public:
  // Starts the peer in `workDirectory` (its plovix.log goes there), on the
  // device directory `deviceDirectory`.
  static std::unique_ptr<Peer> Start(const std::string& workDirectory,
                                     const std::string& deviceDirectory) {
    const char* program = std::getenv("PLOVIX_PEER");
    if (program == nullptr) return nullptr;
    auto child = ChildProcess::Start(
        {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\"", "sh", workDirectory, program},
        {"QUARNEL_DEVICE_DIR=" + deviceDirectory});
    if (child == nullptr) return nullptr;
    return std::unique_ptr<Peer>(new Peer(std::move(child), deviceDirectory));
  }

  // Waits until the peer's message-window thread watches for notices. The
  // first answer shows that the peer program runs: before its exec, the
  // child still holds this process's watch.
  bool WaitReady() {
    return Command("state 10") == "0" && WaitForWatch(child_->pid(), deviceDirectory_);
  }

  // Waits until the peer is ready and its message-window thread has ended
  // its start-up lines, so that a trace switched on afterwards holds only
  // what the commands write.
  bool WaitIdle() {
    return WaitReady() && WaitUntil([&] {
             return AllThreadsSleep(child_->pid()) && AllThreadsSleep(child_->pid());
           });
  }

  // The command's result line; empty when the peer gave none in time.
  std::string Command(const std::string& line) {
    if (!child_->WriteLine(line)) return {};
    for (;;) {
      auto reply = child_->ReadLine(kWaitDeadline);
      if (!reply) return {};
      if (!Stash(*reply)) return *reply;
    }
  }

  // The next hot-plug event the peer's callback reported.
  std::optional<Event> NextEvent() {
    while (events_.empty()) {
      auto line = child_->ReadLine(kWaitDeadline);
      if (!line || !Stash(*line)) return std::nullopt;
    }
    Event event = events_.front();
    events_.pop_front();
    return event;
  }

  // Ends the peer through its "exit" command; its exit status.
  std::optional<int> Exit() {
    Command("exit");
    child_->CloseInput();
    return child_->Wait(kWaitDeadline);
  }

  // Ends the peer with SIGKILL: nothing of the library runs on the way out.
  std::optional<int> Kill() {
    child_->Signal(SIGKILL);
    return child_->Wait(kWaitDeadline);
  }

 private:
  Peer(std::unique_ptr<ChildProcess> child, std::string deviceDirectory)
      : child_(std::move(child)), deviceDirectory_(std::move(deviceDirectory)) {}

  bool Stash(const std::string& line) {
    if (line.rfind("usb ", 0) != 0) return false;
    std::istringstream fields(line.substr(4));
    int index = -1;
    std::uint32_t event = 0;
    fields >> index >> event;
    events_.emplace_back(index, event);
    return true;
  }

  std::unique_ptr<ChildProcess> child_;
  std::string deviceDirectory_;
  std::deque<Event> events_;
};

}  // namespace core_test

#endif  // PLOVIX_TESTS_LIBRARY_CORE_SUPPORT_H
