// The recursive lock, the auto-reset event and the process-wide barrier.
#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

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

// Store buffering, the one reordering x86 does: each side stores its own
// word, then loads the other's. One side puts the process-wide barrier in
// between, the other nothing but a compiler fence (as a thread marking its
// gate slot does); then at least one side sees the other's store, in every
// round. Without the barrier, both missing happens thousands of times in
// 100,000 rounds on a multi-core machine.
TEST(ProcessBarrier, OrdersAPlainStoreAndLoadOfAnotherThread)
{
    if (!ZyPort::PrepareProcessBarrier()) {
        GTEST_SKIP() << "the system offers no process-wide barrier";
    }
    constexpr int kRounds = 20000;
    std::atomic<int> go{-1};
    std::atomic<int> plainDone{-1};
    std::atomic<int> barrierDone{-1};
    std::atomic<uint32_t> plainWord{0};
    std::atomic<uint32_t> barrierWord{0};
    std::vector<uint8_t> plainSaw(kRounds);
    std::vector<uint8_t> barrierSaw(kRounds);
    std::atomic<bool> failed{false};
    const auto waitFor = [](const std::atomic<int> &value, int round) {
        for (int spins = 0; value.load(std::memory_order_acquire) != round; ++spins) {
            if (spins > 1000) {
                std::this_thread::yield();
            }
        }
    };
    const auto side = [&](bool withBarrier) {
        std::minstd_rand delays(withBarrier ? 1 : 2);
        for (int round = 0; round < kRounds; ++round) {
            waitFor(go, round);
            // A few steps of delay, so that the two sides meet at varying offsets.
            [[maybe_unused]] volatile int sink = 0;
            for (int delay = static_cast<int>(delays() % 8); delay > 0; --delay) {
                sink = delay;
            }
            const uint32_t mark = static_cast<uint32_t>(round) + 1;
            if (withBarrier) {
                barrierWord.store(mark, std::memory_order_relaxed);
                if (!ZyPort::ProcessBarrier()) {
                    failed.store(true);
                }
                barrierSaw[round] = plainWord.load(std::memory_order_relaxed) == mark;
                barrierDone.store(round, std::memory_order_release);
            } else {
                plainWord.store(mark, std::memory_order_relaxed);
                std::atomic_signal_fence(std::memory_order_seq_cst);
                plainSaw[round] = barrierWord.load(std::memory_order_relaxed) == mark;
                plainDone.store(round, std::memory_order_release);
            }
        }
    };
    std::thread plain(side, false);
    std::thread barrier(side, true);
    int bothMissed = 0;
    for (int round = 0; round < kRounds; ++round) {
        go.store(round, std::memory_order_release);
        waitFor(plainDone, round);
        waitFor(barrierDone, round);
        if (plainSaw[round] == 0 && barrierSaw[round] == 0) {
            ++bothMissed;
        }
    }
    plain.join();
    barrier.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(bothMissed, 0);
}

} // namespace
