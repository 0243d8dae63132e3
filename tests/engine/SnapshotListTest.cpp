// The reference-counted snapshot list: the release rule and the wait at exit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "config/UrlFilterConfig.h"
#include "engine/ConfigSnapshotList.h"

namespace {

// Counts destructions so that tests see which snapshots were deleted.
class CountedConfig : public CUrlFilterConfig {
public:
    explicit CountedConfig(int &deleted) : m_deleted(deleted) {}
    ~CountedConfig() override { ++m_deleted; }

private:
    int &m_deleted;
};

struct SnapshotListTest : ::testing::Test {
    CUrlFilterConfig *Add()
    {
        auto config = std::make_unique<CountedConfig>(deleted);
        CUrlFilterConfig *raw = config.get();
        list.AddConfig(std::move(config));
        return raw;
    }
    int deleted = 0;
    ConfigSnapshotList list;
};

TEST_F(SnapshotListTest, GetConfigTakesTheNewestAndEmptyListGivesNull)
{
    EXPECT_EQ(list.GetConfig(), nullptr);
    CUrlFilterConfig *a = Add();
    CUrlFilterConfig *b = Add();
    EXPECT_EQ(list.GetConfig(), b);
    EXPECT_EQ(list.RefCountOf(b), 1u);
    // a was unreferenced and older when b came: gone.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(list.RefCountOf(a), UINT32_MAX);
}

TEST_F(SnapshotListTest, ReleaseOfUnknownOrNullChangesNothing)
{
    Add();
    CountedConfig stranger(deleted);
    EXPECT_FALSE(list.ReleaseConfig(&stranger));
    EXPECT_FALSE(list.ReleaseConfig(nullptr));
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(deleted, 0);
}

TEST_F(SnapshotListTest, ReleasingTheLastReferenceSweepsOlderUnreferencedSnapshots)
{
    // A (count 1), B (count 1), C (newest, count 0): releasing B deletes B
    // only, releasing A then deletes A and keeps C.
    CUrlFilterConfig *a = Add();
    ASSERT_EQ(list.GetConfig(), a);
    CUrlFilterConfig *b = Add();
    ASSERT_EQ(list.GetConfig(), b);
    CUrlFilterConfig *c = Add();
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_TRUE(list.ReleaseConfig(b));
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(list.RefCountOf(a), 1u);
    EXPECT_TRUE(list.ReleaseConfig(a));
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(list.RefCountOf(c), 0u);
}

TEST_F(SnapshotListTest, NewestIsNeverDeletedAndReferencedOnesStay)
{
    CUrlFilterConfig *a = Add();
    ASSERT_EQ(list.GetConfig(), a);
    ASSERT_EQ(list.GetConfig(), a);
    CUrlFilterConfig *b = Add();
    ASSERT_EQ(list.GetConfig(), b);
    EXPECT_TRUE(list.ReleaseConfig(b)); // newest at 0: kept
    EXPECT_TRUE(list.ReleaseConfig(a)); // still one reference on a: nothing swept
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list.ReleaseConfig(a));
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.RefCountOf(b), 0u);
    EXPECT_EQ(deleted, 1);
}

TEST_F(SnapshotListTest, AddingSweepsOlderUnreferencedSnapshots)
{
    CUrlFilterConfig *a = Add();
    CUrlFilterConfig *b = Add(); // a is unreferenced and older: deleted
    EXPECT_EQ(list.RefCountOf(a), UINT32_MAX);
    ASSERT_EQ(list.GetConfig(), b);
    for (int i = 0; i < 10; ++i)
        Add(); // each newest replaces the previous unreferenced one
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.RefCountOf(b), 1u);
    EXPECT_EQ(deleted, 10);
}

TEST_F(SnapshotListTest, WaitAndDeleteAllOnEmptyListFails)
{
    EXPECT_FALSE(list.WaitAndDeleteAll(10));
}

TEST_F(SnapshotListTest, WaitAndDeleteAllWaitsForTheLastReference)
{
    Add();
    CUrlFilterConfig *b = Add();
    ASSERT_EQ(list.GetConfig(), b);
    std::atomic<bool> released{false};
    std::thread holder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        released = true;
        list.ReleaseConfig(b);
    });
    EXPECT_TRUE(list.WaitAndDeleteAll(20));
    EXPECT_TRUE(released.load());
    holder.join();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(deleted, 2);
}

} // namespace
