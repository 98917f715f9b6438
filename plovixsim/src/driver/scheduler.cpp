/*
 * Holds tasks in a multimap sorted by due time and runs them one after another on a thread that
 * the first After starts. mutex_ guards the shared state, and changed_ wakes Run when a task is
 * added or Stop is called.
 */
#include "driver/scheduler.h"

namespace plovixsim::driver {

void Scheduler::After(std::uint32_t delayMs, std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopped_) return;
  tasks_.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(task));
  if (!thread_.joinable()) thread_ = std::thread(&Scheduler::Run, this);
  changed_.notify_all();
}

void Scheduler::Stop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    tasks_.clear();
    changed_.notify_all();
    // Moved out so that the join happens without the mutex, which Run must take again before it
    // can see stopped_ and end.
    thread = std::move(thread_);
  }
  if (thread.joinable()) thread.join();
}

std::size_t Scheduler::Outstanding() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size() + (running_ ? 1 : 0);
}

void Scheduler::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopped_) {
    if (tasks_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const auto first = tasks_.begin();
    const Clock::time_point due = first->first;  // the node may go while we wait
    if (Clock::now() < due) {
      // Goes round again after waking, as an earlier task may have arrived or Stop may have
      // cleared the map.
      changed_.wait_until(lock, due);
      continue;
    }
    std::function<void()> task = std::move(first->second);
    tasks_.erase(first);
    running_ = true;
    // Released so that the task can itself call After or Outstanding without deadlock.
    lock.unlock();
    task();
    lock.lock();
    running_ = false;
  }
}

}  // namespace plovixsim::driver
