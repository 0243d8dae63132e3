// The rating cache: lifetimes on the caller's clock (wrapping included),
// bounded size, purge.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "RatingCache.h"

namespace {

// Runs the cache on made-up clock values: Store and Find both take the time as an argument, so
// expiry is tested without waiting. The cases go from a single lifetime, through a cache that may
// hold nothing, to overfilling and then sharing between threads. Entries carry a category code
// that Find must hand back, which shows a wrong or stale answer as well as a missing one.
Zidarir::CachedName Listed(uint8_t code)
{
    Zidarir::CachedName value;
    value.listed = true;
    value.answer.set.count = 1;
    value.answer.set.codes[0] = code;
    return value;
}

TEST(RatingCache, KeepsAnAnswerForItsLifetime)
{
    Zidarir::RatingCache cache;
    cache.SetCapacity(100);
    // 0xFFFFFF00 is 256 below the wrap, so an entry stored then with lifetime 500 ends at 244.
    // Comparing that end directly with the clock would expire it at once.
    const uint32_t starts[] = {1000u, 0xFFFFFF00u}; // the second wraps the clock
    for (const uint32_t now : starts) {
        SCOPED_TRACE(now);
        cache.Clear();
        cache.Store("a.zone", Listed(0x4A), now, 500);
        cache.Store("b.zone", Zidarir::CachedName(), now, 500); // negative answers too
        Zidarir::CachedName out;
        ASSERT_TRUE(cache.Find("a.zone", now + 499, out));
        EXPECT_TRUE(out.listed);
        EXPECT_EQ(out.answer.set.codes[0], 0x4A);
        ASSERT_TRUE(cache.Find("b.zone", now + 1, out));
        EXPECT_FALSE(out.listed);
        // The lifetime excludes its end: age 499 is still found, age 500 is not.
        EXPECT_FALSE(cache.Find("a.zone", now + 500, out));
        EXPECT_FALSE(cache.Find("c.zone", now, out));
    }
}

TEST(RatingCache, ZeroSizeOrLifetimeKeepsNothing)
{
    Zidarir::RatingCache cache;
    Zidarir::CachedName out;
    cache.Store("a.zone", Listed(1), 0, 500); // no capacity set
    EXPECT_FALSE(cache.Find("a.zone", 1, out));
    cache.SetCapacity(10);
    cache.Store("a.zone", Listed(1), 0, 0);
    EXPECT_FALSE(cache.Find("a.zone", 0, out));
}

TEST(RatingCache, StaysWithinItsSizeAndPurges)
{
    Zidarir::RatingCache cache;
    cache.SetCapacity(64);
    // With the clock at 0 and lifetimes of 100000 nothing expires here, so only the size limit can
    // drop entries.
    for (int i = 0; i < 5000; ++i)
        cache.Store("name" + std::to_string(i) + ".zone", Listed(1), 0, 100000);
    EXPECT_LE(cache.Size(), 64u);
    // Making room may drop many entries at once, but at least half the capacity must stay filled.
    EXPECT_GE(cache.Size(), 32u);
    // The newest entry is kept, a replaced one is not counted twice.
    Zidarir::CachedName out;
    EXPECT_TRUE(cache.Find("name4999.zone", 1, out));
    const size_t before = cache.Size();
    cache.Store("name4999.zone", Listed(2), 1, 100000);
    EXPECT_EQ(cache.Size(), before);
    ASSERT_TRUE(cache.Find("name4999.zone", 2, out));
    EXPECT_EQ(out.answer.set.codes[0], 2);
    cache.Clear();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_FALSE(cache.Find("name4999.zone", 2, out));
}

// Many threads store, find and purge at once (the thread sanitizer build
// checks the locking); a name found always carries its own answer.
TEST(RatingCache, ThreadsShareIt)
{
    Zidarir::RatingCache cache;
    cache.SetCapacity(256);
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so the counters need no lock and are read after the
    // joins.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            Zidarir::CachedName out;
            for (int i = 0; i < 20000; ++i) {
                // 7 shares no factor with 1000, so each thread passes through all 1000 names, far
                // more than the 256 that fit.
                const int n = (i * 7 + t) % 1000;
                const std::string name = "n" + std::to_string(n) + ".zone";
                if (i % 3 == 0)
                    cache.Store(name, Listed(static_cast<uint8_t>(n % 251)), 0, 1000000);
                else if (cache.Find(name, 1, out) && out.answer.set.codes[0] != n % 251)
                    ++wrong[t];
                if (t == 0 && i % 5000 == 4999)
                    cache.Clear();
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(wrong[t], 0);
    EXPECT_LE(cache.Size(), 256u);
}

} // namespace
