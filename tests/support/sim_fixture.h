// A GoogleTest fixture hosting the simulator on the test's device directory
// ($QUARNEL_DEVICE_DIR, fresh for each test case), and waits with a
// generous deadline for conditions that other threads or processes bring
// about.
#ifndef PLOVIX_TESTS_SIM_FIXTURE_H
#define PLOVIX_TESTS_SIM_FIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "plovixsim/simulator.h"

// Deadline for conditions that must come true; only a broken system waits
// this long.
inline constexpr std::chrono::milliseconds kWaitDeadline{10000};

// Polls `condition` until it holds or `deadline` passes; true when it held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = kWaitDeadline);

class SimFixture : public ::testing::Test {
 protected:
  SimFixture();
  void TearDown() override;

  // The device directory both the simulator and the library use.
  const std::string& DeviceDirectory() const { return sim.DeviceDirectory(); }

  plovixsim::Simulator sim;
};

#endif  // PLOVIX_TESTS_SIM_FIXTURE_H
