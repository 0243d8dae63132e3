// The rating cache: lifetimes on the caller's clock (wrapping included),
// bounded size, purge.
#include <gtest/gtest.h>

#include <string>

#include "RatingCache.h"

namespace {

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
    for (int i = 0; i < 5000; ++i)
        cache.Store("name" + std::to_string(i) + ".zone", Listed(1), 0, 100000);
    EXPECT_LE(cache.Size(), 64u);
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

} // namespace
