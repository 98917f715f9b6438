// The platform's manual-reset events: a handle stays one event's name only,
// also after its slot serves the next event, and a wait on an event that
// is closed meanwhile ends.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

namespace pf = quarnel::platform;

TEST(Events, AClosedHandleNamesNothingWhenItsSlotServesAnotherEvent) {
  const pf::Event old = pf::CreateEvent();
  ASSERT_NE(old, pf::kNoEvent);
  pf::CloseEvent(old);
  const pf::Event fresh = pf::CreateEvent();
  ASSERT_NE(fresh, pf::kNoEvent);
  EXPECT_NE(fresh, old);

  pf::SetEvent(old);
  EXPECT_EQ(pf::WaitForSingleObject(fresh, 0), pf::kWaitTimeout) << "set through the old handle";
  EXPECT_EQ(pf::WaitForSingleObject(old, 0), pf::kWaitFailed);
  pf::SetEvent(fresh);
  pf::CloseEvent(old);
  EXPECT_EQ(pf::WaitForSingleObject(fresh, 0), pf::kWaitObject0) << "closed through the old handle";
  pf::ResetEvent(fresh);
  EXPECT_EQ(pf::WaitForSingleObject(fresh, 0), pf::kWaitTimeout);
  pf::CloseEvent(fresh);
}

TEST(Events, ManyAtOnceStayApart) {
  std::vector<pf::Event> events;
  for (int i = 0; i < 1000; ++i) {
    events.push_back(pf::CreateEvent());
    ASSERT_NE(events.back(), pf::kNoEvent);
  }
  for (std::size_t i = 0; i < events.size(); i += 2) pf::SetEvent(events[i]);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(pf::WaitForSingleObject(events[i], 0),
              i % 2 == 0 ? pf::kWaitObject0 : pf::kWaitTimeout)
        << i;
  }
  for (const pf::Event event : events) pf::CloseEvent(event);
}

TEST(Events, AWaitEndsWhenItsEventIsClosed) {
  const pf::Event event = pf::CreateEvent();
  ASSERT_NE(event, pf::kNoEvent);
  std::uint32_t result = pf::kWaitObject0;
  std::thread waiter([&] { result = pf::WaitForSingleObject(event, pf::kInfinite); });
  // The close may come before or during the wait; either way the wait ends failed.
  pf::CloseEvent(event);
  waiter.join();
  EXPECT_EQ(result, pf::kWaitFailed);
}

}  // namespace
