// Runs a file load that must not wait on a FIFO without a writer. Should the
// load block in open() after all, the test fails and the FIFO's write end is
// opened and closed, so the load ends and the test goes on.
#ifndef PLOVIX_TESTS_APP_UNBLOCKING_LOAD_H
#define PLOVIX_TESTS_APP_UNBLOCKING_LOAD_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

template <typename Load>
auto LoadWithoutBlockingOn(const std::string& fifo, Load load) {
  auto result = std::async(std::launch::async, load);
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the load waits for a writer of " << fifo;
    // A non-blocking open succeeds only while the load waits in its open.
    while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
  return result.get();
}

#endif  // PLOVIX_TESTS_APP_UNBLOCKING_LOAD_H
