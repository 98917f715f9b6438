// Runs a file load or save that must not wait on a FIFO that has no process
// at its other end. Should it block in open() after all, the test fails and
// both ends of the FIFO are opened until it has returned, so it goes on.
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

#endif  // PLOVIX_TESTS_APP_UNBLOCKING_LOAD_H
