// Runs tasks at a later time on one thread of its own; used for answers
// that a fault or hook makes arrive late.
#ifndef PLOVIXSIM_DRIVER_SCHEDULER_H
#define PLOVIXSIM_DRIVER_SCHEDULER_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace plovixsim::driver {

class Scheduler {
 public:
  Scheduler() = default;
  ~Scheduler() { Stop(); }
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs `task` once `delayMs` have passed, unless stopped before.
  void After(std::uint32_t delayMs, std::function<void()> task);
  // Drops every task not yet run and ends the thread; later tasks are
  // dropped at once.
  void Stop();
  // Tasks waiting or running.
  std::size_t Outstanding() const;

 private:
  using Clock = std::chrono::steady_clock;
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, std::function<void()>> tasks_;
  std::thread thread_;
  bool stopped_ = false;
  bool running_ = false;  // a task runs outside the lock
};

}  // namespace plovixsim::driver

#endif  // PLOVIXSIM_DRIVER_SCHEDULER_H
