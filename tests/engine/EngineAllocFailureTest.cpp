// Init under memory exhaustion: the n-th allocation made by Init fails once,
// for every n until Init gets through. Whatever fails, Init must give back the
// snapshot reference it takes, or Exit would wait for it forever. This program
// replaces the global operator new and leaves the debug log uninitialised.
#include <gtest/gtest.h>

#include "EngineTestAccess.h"
#include "FailingAllocator.h"
#include "SnapshotListProbe.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "TestHost.h"
#include "config/UrlFilterConfig.h"
#include "direct/UrlServerLookup.h"
#include "engine/UrlFilterEngine.h"

namespace {

// Whether the one snapshot that Init may have added is still referenced.
bool AnyReferenced(CUrlFilterEngine &engine)
{
    const SnapshotListProbe snapshots(EngineTestAccess::Snapshots(engine));
    CUrlFilterConfig *newest = snapshots.GetConfig();
    if (newest == nullptr)
        return false;
    const bool referenced = snapshots.RefCountOf(newest) != 1;
    snapshots.ReleaseConfig(newest);
    return referenced;
}

TEST(EngineAllocFailure, FailedInitLeavesNoSnapshotReferenced)
{
    CTestHost host;
    host.SetBlacklist({"bad.example/*"});
    // Long enough to be kept on the heap wherever the rating copies them.
    std::strcpy(host.Main().szZyufeInitArg1, "engine_alloc_test_arg1_longer_than_any_short_string");
    std::strcpy(host.Main().szZyufeInitArg2, "engine_alloc_test_arg2_longer_than_any_short_string");

    bool completed = false;
    for (long n = 0; n < 20000 && !completed; ++n) {
        CUrlFilterEngine engine;
        host.ClearRecords();
        FailingAllocator::FailAfter(n);
        int32_t result = ZYPE_E_NO_MEMORY;
        try {
            result = engine.Init(host.Param());
        } catch (const std::bad_alloc &) {
        }
        FailingAllocator::Never();
        completed = !FailingAllocator::Failed();
        if (completed) {
            EXPECT_EQ(result, ZYPE_OK);
        }
        if (AnyReferenced(engine)) {
            ADD_FAILURE() << "a snapshot is still referenced after failing allocation " << n;
            // Release the process-wide rating binding without waiting for the reference.
            CUrlServerLookup::UninitRating();
            CUrlServerLookup::UnloadRatingLibrary();
            break;
        }
        EXPECT_EQ(engine.Exit(), ZYPE_OK);
    }
    EXPECT_TRUE(completed);
}

} // namespace
