// Files that are no regular files, for the loads and saves that must refuse
// them without waiting.
#ifndef PLOVIX_TESTS_APP_SPECIAL_FILES_H
#define PLOVIX_TESTS_APP_SPECIAL_FILES_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

struct SpecialFile {
  std::string name;
  const char* kind;  // as the refusal names it
};

// Makes the FIFO "pipe" + `extension` and, where /dev/zero exists, the link
// "zero" + `extension` to it, in the working directory.
inline std::vector<SpecialFile> MakeSpecialFiles(const std::string& extension) {
  std::vector<SpecialFile> files;
  EXPECT_EQ(::mkfifo(("pipe" + extension).c_str(), 0600), 0);
  files.push_back({"pipe" + extension, "a FIFO"});
  if (std::filesystem::exists("/dev/zero")) {
    std::filesystem::create_symlink("/dev/zero", "zero" + extension);
    files.push_back({"zero" + extension, "a character device"});
  }
  return files;
}

// Runs a load or save that must not wait on a FIFO that has no process at
// its other end. Should it block in open() after all, the test fails and
// both ends of the FIFO are opened until it has returned, so it goes on.
template <typename Load>
auto LoadWithoutBlockingOn(const std::string& fifo, Load load) {
  auto result = std::async(std::launch::async, load);
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the call waits for the other end of " << fifo;
    // A non-blocking read end always opens; with it, so does a write end.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    result.wait();
    if (writer >= 0) ::close(writer);
    if (reader >= 0) ::close(reader);
  }
  return result.get();
}

#endif  // PLOVIX_TESTS_APP_SPECIAL_FILES_H
