// The recursive lock and the auto-reset event.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "ZyPort/Sync.h"

namespace {

using ZyPort::Event;

TEST(RecursiveLock, OwnerReentersAndOthersWaitForFullRelease)
{
    ZyPort::RecursiveLock lock;
    lock.Enter();
    lock.Enter(); // must not deadlock the owner

    Event attempting;
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        attempting.Set();
        lock.Enter();
        acquired = true;
        lock.Leave();
    });
    ASSERT_EQ(attempting.Wait(Event::kInfinite), Event::WaitResult::Signaled);

    lock.Leave(); // still held once
    ZyPort::SleepMs(50);
    EXPECT_FALSE(acquired.load());

    lock.Leave();
    other.join();
    EXPECT_TRUE(acquired.load());
}

TEST(Event, SignalIsConsumedByOneWait)
{
    Event event;
    ASSERT_TRUE(event.IsValid());
    EXPECT_EQ(event.Wait(0), Event::WaitResult::Timeout);
    EXPECT_EQ(event.Wait(20), Event::WaitResult::Timeout);

    event.Set();
    EXPECT_EQ(event.Wait(0), Event::WaitResult::Signaled);
    EXPECT_EQ(event.Wait(0), Event::WaitResult::Timeout); // auto-reset
}

TEST(Event, WaiterIsReleasedBySetFromAnotherThread)
{
    Event event;
    std::thread setter([&] {
        ZyPort::SleepMs(10);
        event.Set();
    });
    EXPECT_EQ(event.Wait(Event::kInfinite), Event::WaitResult::Signaled);
    setter.join();
}

} // namespace
