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
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "EmbeddedHost.h"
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
    CEmbeddedHost host;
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

// A scan of a URL in the common case (a context that scanned before, no reload,
// lists of 500 entries each, rating off) allocates nothing but the output record
// it hands to the host: a second allocation would fail here, and the scan with it.
TEST(EngineAllocFailure, CommonScanAllocatesOnlyTheOutputRecord)
{
    CEmbeddedHost host;
    host.Main().dwEnableServerLookup = 0;
    std::vector<std::string> white, black;
    for (int i = 0; i < ZYPE_URL_LIST_MAX; ++i) {
        white.push_back("http://white" + std::to_string(i) + ".example/*");
        black.push_back("*.black" + std::to_string(i) + ".example/*");
    }
    host.SetWhitelist(white);
    host.SetBlacklist(black);
    CUrlFilterEngine engine;
    ASSERT_EQ(engine.Init(host.Param()), ZYPE_OK);
    ZypeContextParam param{1, 0, 0};
    ZypxContext ctx = engine.CreateContext(&param);
    ASSERT_NE(ctx, ZYPX_INVALID_CONTEXT);

    auto request = std::make_unique<ZypeUrlRequest>();
    for (const char *url :
         {"http://www.news.example/2024/06/11/a-rather-long-story-name.html?ref=home&x=1",
          "http://a.black499.example/page", "http://white7.example/"}) {
        std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
        std::strcpy(request->szUrl, url);
        ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0, request.get()};
        for (int round = 0; round < 2; ++round) {
            ZypeScanOutput out{0, nullptr};
            // The first round may grow the context's work space; the second may not.
            if (round == 1)
                FailingAllocator::FailAfter(1);
            const int32_t result = engine.Scan(ctx, &input, &out);
            FailingAllocator::Never();
            EXPECT_EQ(result, ZYPE_OK) << url;
            EXPECT_FALSE(FailingAllocator::Failed()) << url << ": more than one allocation";
            engine.FreeOutput(&out);
        }
    }
    EXPECT_EQ(engine.FreeContext(ctx), ZYPE_OK);
    EXPECT_EQ(engine.Exit(), ZYPE_OK);
}

} // namespace
