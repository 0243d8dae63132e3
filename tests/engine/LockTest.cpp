// The engine's list lock is recursive and excludes other threads until it is
// released as often as it was taken.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/ZyCriticalSection.h"

TEST(ZyCriticalSection, OwnerReentersAndOthersWaitForTheFullRelease)
{
    CZyCriticalSection cs;
    ZypxSyncObject &lock = cs;
    std::atomic<int> stage{0};
    lock.Lock();
    lock.Lock();
    std::thread other([&] {
        lock.Lock();
        stage = 2;
        lock.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    lock.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(stage.load(), 0) << "another thread entered while the owner still held it once";
    stage = 1;
    lock.Unlock();
    other.join();
    EXPECT_EQ(stage.load(), 2);
}
