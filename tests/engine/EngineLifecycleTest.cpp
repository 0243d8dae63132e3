// Init, reload and exit of the engine; the lists are replaced only by a load
// that read both of them whole.
#include <atomic>
#include <chrono>
#include <thread>

#include "EngineFixture.h"

namespace {

using Lifecycle = EngineFixture;

// With no list set on the host the load still succeeds: Init adds one snapshot, both lookups
// answer false and the host hears of no failure.
TEST_F(Lifecycle, EmptyConfigurationInitialisesWithEmptyLists)
{
    EXPECT_EQ(Init(), ZYPE_OK);
    EXPECT_EQ(Snapshots().Count(), 1u);
    EXPECT_FALSE(Whitelisted("http://a.example/"));
    EXPECT_FALSE(Blacklisted("http://a.example/"));
    EXPECT_TRUE(host.Notifications().empty());
    // Every read passes 0 and the module id.
    for (const auto &read : host.Reads()) {
        EXPECT_EQ(read.dwFirst, 0u);
        EXPECT_EQ(read.dwModuleId, ZYPE_MODULE_ID);
    }
}

TEST_F(Lifecycle, ListsAreReadAsWhitelistThenBlacklistWithTheFullCapacity)
{
    host.SetWhitelist({"good.example/*"});
    host.SetBlacklist({"bad.example/*"});
    ASSERT_EQ(Init(), ZYPE_OK);
    std::vector<uint32_t> listTypes;
    for (const auto &read : host.Reads())
        if (read.dwType == ZYPE_CFG_URL_LIST) {
            listTypes.push_back(read.dwListType);
            // The capacity offered to the host is the whole list structure, not the size of what
            // the host holds, so a short list is read with the same capacity as a full one.
            EXPECT_EQ(read.qwCapacity, sizeof(ZypeUrlList));
        }
    // The vector is compared as a sequence, so the order counts as well: a blacklist read first
    // would give {1, 0} and fail.
    EXPECT_EQ(listTypes, (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(Whitelisted("good.example/x"));
    EXPECT_TRUE(Blacklisted("bad.example/x"));
    EXPECT_FALSE(Blacklisted("good.example/x"));
}

TEST_F(Lifecycle, FailedWhitelistReadAtInitReturnsTheHostCodeAndKeepsTheSnapshot)
{
    host.SetBlacklist({"bad.example/*"});
    host.FailListRead(CEmbeddedHost::kWhitelist, 5);
    // The host's own code comes back from Init unchanged and is also the code notified, with no
    // translation to a ZYPE_E_ value.
    EXPECT_EQ(Init(), 5);
    EXPECT_EQ(NotifiedCodes(), (std::vector<int32_t>{5}));
    EXPECT_EQ(host.Notifications()[0].dwProtocol, 0u);
    EXPECT_EQ(Snapshots().Count(), 1u);
    // The host does hold this entry, but the load that would have brought it in failed on the
    // whitelist, so the blacklist stays empty.
    EXPECT_FALSE(Blacklisted("bad.example/x"));
    // The snapshot added by the failed load is the current one.
    ZypxContext ctx = Create();
    ASSERT_NE(ctx, ZYPX_INVALID_CONTEXT);
    EXPECT_EQ(engine.FreeContext(ctx), ZYPE_OK);
}

TEST_F(Lifecycle, FailedMainBlockReadAddsNoSnapshot)
{
    host.FailRead(ZYPE_CFG_MAIN, 87);
    EXPECT_EQ(Init(), 87);
    EXPECT_EQ(Snapshots().Count(), 0u);
    EXPECT_EQ(Create(), ZYPX_INVALID_CONTEXT);
    // One code comes from each failed call: 87 from Init, then ZYPE_E_FAIL from the creation that
    // found no snapshot to hold.
    EXPECT_EQ(NotifiedCodes(), (std::vector<int32_t>{87, ZYPE_E_FAIL}));
}

TEST_F(Lifecycle, ReloadWhoseBlacklistReadFailsKeepsTheListsInForce)
{
    host.SetWhitelist({"good.example/*"});
    host.SetBlacklist({"bad.example/*"});
    ASSERT_EQ(Init(), ZYPE_OK);
    host.SetWhitelist({"other.example/*"});
    host.SetBlacklist({"worse.example/*"});
    // The whitelist is read first, so the new one has already been read when this failure strikes.
    // The checks below show that it is not put in force alone.
    host.FailListRead(CEmbeddedHost::kBlacklist, 5);
    EXPECT_EQ(engine.ReloadConfiguration(), 5);
    EXPECT_TRUE(Whitelisted("good.example/x"));
    EXPECT_TRUE(Blacklisted("bad.example/x"));
    EXPECT_FALSE(Whitelisted("other.example/x"));
    EXPECT_FALSE(Blacklisted("worse.example/x"));
    // The snapshot of the failed reload is current all the same, and the
    // unreferenced one before it is gone.
    EXPECT_EQ(Snapshots().Count(), 1u);

    host.ClearFailures();
    // The host still holds the lists set before the failure, so the same reload now brings both in
    // together.
    EXPECT_EQ(engine.ReloadConfiguration(), ZYPE_OK);
    EXPECT_TRUE(Whitelisted("other.example/x"));
    EXPECT_TRUE(Blacklisted("worse.example/x"));
    EXPECT_FALSE(Blacklisted("bad.example/x"));
}

TEST_F(Lifecycle, FailedReloadsKeepOnlyTheHeldAndTheNewestSnapshot)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = Create();
    ASSERT_NE(ctx, ZYPX_INVALID_CONTEXT);
    // The open context keeps this snapshot alive through all the reloads below, so the pointer can
    // still be looked up after the loop.
    CUrlFilterConfig *held = SnapshotOf(ctx);
    host.FailListRead(CEmbeddedHost::kWhitelist, 5);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(engine.ReloadConfiguration(), 5);
        // The two are the held snapshot and the one just added. The one added by the round before
        // has no reference and goes, so the count does not grow with the number of reloads.
        EXPECT_EQ(Snapshots().Count(), 2u) << "reload " << i;
    }
    EXPECT_EQ(Snapshots().RefCountOf(held), 1u);
    EXPECT_EQ(engine.FreeContext(ctx), ZYPE_OK);
    EXPECT_EQ(Snapshots().Count(), 1u);
}

TEST_F(Lifecycle, UnusableEntryFailsTheLoadWithNoMemoryAndKeepsTheOldLists)
{
    host.SetBlacklist({"bad.example/*"});
    ASSERT_EQ(Init(), ZYPE_OK);
    // The first entry is usable and the empty one after it is not; the whole load is refused, so
    // even the usable entry must not take effect.
    host.SetBlacklist({"worse.example/*", ""});
    EXPECT_EQ(engine.ReloadConfiguration(), ZYPE_E_NO_MEMORY);
    EXPECT_TRUE(Blacklisted("bad.example/x"));
    EXPECT_FALSE(Blacklisted("worse.example/x"));
}

TEST_F(Lifecycle, CountsAbove500AreCutToTheBuffer)
{
    std::vector<std::string> entries;
    for (int i = 0; i < ZYPE_URL_LIST_MAX; ++i)
        entries.push_back("site" + std::to_string(i) + ".example/*");
    host.SetBlacklist(entries);
    for (uint32_t count : {501u, 600u, 0xFFFFFFFFu}) {
        host.SetListCountOverride(CEmbeddedHost::kBlacklist, count);
        // An engine not yet initialised is initialised and any other is reloaded, so one loop
        // covers both ways of loading.
        ASSERT_EQ(initialized ? engine.ReloadConfiguration() : Init(), ZYPE_OK) << count;
        // This is the 500th and last entry, index 499, so the cut keeps the buffer's last place as
        // well as its first.
        EXPECT_TRUE(Blacklisted("site499.example/x")) << count;
        EXPECT_TRUE(Blacklisted("site0.example/x")) << count;
    }
}

TEST_F(Lifecycle, UnterminatedEntryEndsAtItsField)
{
    std::string longEntry(ZYPE_URL_SIZE, 'a');
    // The pattern is 14 characters long and replaces 14, so the entry keeps its ZYPE_URL_SIZE
    // characters and leaves no room for a NUL in its field.
    longEntry.replace(0, 14, "long.example/*");
    host.SetBlacklist({longEntry});
    ASSERT_EQ(Init(), ZYPE_OK);
    // The asterisk matches nothing here and the remaining letters must match one by one, so bytes
    // read from beyond the field would make the match fail.
    EXPECT_TRUE(Blacklisted(("long.example/" + std::string(ZYPE_URL_SIZE - 14, 'a')).c_str()));
}

TEST_F(Lifecycle, ExitWithoutAnySnapshotStillReturnsZero)
{
    host.FailRead(ZYPE_CFG_MAIN, 87);
    EXPECT_EQ(Init(), 87);
    EXPECT_EQ(engine.Exit(), ZYPE_OK);
    // Exit was called on the engine directly, so the fixture's flag is cleared by hand.
    initialized = false;
}

TEST_F(Lifecycle, ExitWaitsForAnOpenContext)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = Create();
    ASSERT_NE(ctx, ZYPX_INVALID_CONTEXT);
    std::atomic<bool> exited{false};
    std::thread stopper([&] {
        engine.Exit();
        exited = true;
    });
    // The wait gives a wrong Exit time to return. A slow stopper thread can only weaken the check,
    // not make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_FALSE(exited.load()) << "Exit returned while a context was open";
    // The context must be freed before the join: Exit waits for its reference, so joining first
    // would hang the test.
    EXPECT_EQ(engine.FreeContext(ctx), ZYPE_OK);
    stopper.join();
    EXPECT_TRUE(exited.load());
    EXPECT_EQ(Snapshots().Count(), 0u);
    initialized = false;
}

TEST_F(Lifecycle, FreeOutputRules)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypeScanOutput empty{0, nullptr};
    EXPECT_EQ(engine.FreeOutput(&empty), ZYPE_OK);
    EXPECT_TRUE(host.Notifications().empty());

    int dummy = 0;
    // The cases are the right size without data, a wrong size without data, a wrong size with
    // data, and data with size 0. dummy is a local variable, so a refusal must leave the pointer
    // unfreed.
    ZypeScanOutput bad[] = {{688, nullptr}, {16, nullptr}, {100, &dummy}, {0, &dummy}};
    for (auto &holder : bad)
        EXPECT_EQ(engine.FreeOutput(&holder), ZYPE_E_INVALID_PARAM);
    EXPECT_EQ(engine.FreeOutput(nullptr), ZYPE_E_INVALID_PARAM);
    // Four bad holders and the null one give five notifications; the empty holder gave none.
    EXPECT_EQ(NotifiedCodes(), std::vector<int32_t>(5, ZYPE_E_INVALID_PARAM));
}

TEST_F(Lifecycle, ActionDispatch)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypeActionParam unknown{500};
    // An action the engine does not know is accepted without effect, while a null block is refused
    // by result code alone, with no notification.
    EXPECT_EQ(engine.Action(&unknown), ZYPE_OK);
    EXPECT_EQ(engine.Action(nullptr), ZYPE_E_INVALID_PARAM);
    EXPECT_EQ(host.ConfigChangedQueries(), 0u);
    EXPECT_TRUE(host.Notifications().empty());
}

} // namespace
