// The reference-counted snapshot list: the release rule and the wait at exit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "config/UrlFilterConfig.h"
#include "engine/ConfigSnapshotList.h"
#include "engine/ConfigSnapshotRef.h"

#include "SnapshotListProbe.h"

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
    SnapshotListProbe probe{list};
};

TEST_F(SnapshotListTest, GetConfigTakesTheNewestAndEmptyListGivesNull)
{
    EXPECT_EQ(list.GetConfig(), nullptr);
    CUrlFilterConfig *a = Add();
    CUrlFilterConfig *b = Add();
    EXPECT_EQ(list.GetConfig(), b);
    EXPECT_EQ(probe.RefCountOf(b), 1u);
    // a was unreferenced and older when b came: gone.
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(probe.RefCountOf(a), UINT32_MAX);
}

TEST_F(SnapshotListTest, ReleaseOfUnknownOrNullChangesNothing)
{
    Add();
    CountedConfig stranger(deleted);
    EXPECT_FALSE(list.ReleaseConfig(&stranger));
    EXPECT_FALSE(list.ReleaseConfig(nullptr));
    EXPECT_EQ(probe.Count(), 1u);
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
    EXPECT_EQ(probe.Count(), 3u);
    EXPECT_TRUE(list.ReleaseConfig(b));
    EXPECT_EQ(probe.Count(), 2u);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(probe.RefCountOf(a), 1u);
    EXPECT_TRUE(list.ReleaseConfig(a));
    EXPECT_EQ(probe.Count(), 1u);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(probe.RefCountOf(c), 0u);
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
    EXPECT_EQ(probe.Count(), 2u);
    EXPECT_TRUE(list.ReleaseConfig(a));
    EXPECT_EQ(probe.Count(), 1u);
    EXPECT_EQ(probe.RefCountOf(b), 0u);
    EXPECT_EQ(deleted, 1);
}

TEST_F(SnapshotListTest, AddingSweepsOlderUnreferencedSnapshots)
{
    CUrlFilterConfig *a = Add();
    CUrlFilterConfig *b = Add(); // a is unreferenced and older: deleted
    EXPECT_EQ(probe.RefCountOf(a), UINT32_MAX);
    ASSERT_EQ(list.GetConfig(), b);
    for (int i = 0; i < 10; ++i)
        Add(); // each newest replaces the previous unreferenced one
    EXPECT_EQ(probe.Count(), 2u);
    EXPECT_EQ(probe.RefCountOf(b), 1u);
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
    EXPECT_EQ(probe.Count(), 0u);
    EXPECT_EQ(deleted, 2);
}

TEST_F(SnapshotListTest, ScopeReferenceGoesBackUnlessDetached)
{
    CUrlFilterConfig *a = Add();
    {
        const CConfigSnapshotRef ref(list);
        EXPECT_EQ(ref.Get(), a);
        EXPECT_EQ(probe.RefCountOf(a), 1u);
    }
    EXPECT_EQ(probe.RefCountOf(a), 0u);

    // Left by an exception: the reference goes back, and an older snapshot
    // that nobody holds any more is swept.
    CUrlFilterConfig *b = nullptr;
    try {
        const CConfigSnapshotRef ref(list);
        b = Add();
        throw std::runtime_error("set-up failed");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(probe.RefCountOf(a), UINT32_MAX);
    EXPECT_EQ(probe.RefCountOf(b), 0u);
    EXPECT_EQ(deleted, 1);

    CUrlFilterConfig *kept = nullptr;
    {
        CConfigSnapshotRef ref(list);
        kept = ref.Detach();
        EXPECT_EQ(ref.Get(), nullptr);
    }
    EXPECT_EQ(kept, b);
    EXPECT_EQ(probe.RefCountOf(b), 1u);
    EXPECT_TRUE(list.ReleaseConfig(kept));

    ConfigSnapshotList empty;
    const CConfigSnapshotRef none(empty);
    EXPECT_EQ(none.Get(), nullptr);
}

} // namespace
