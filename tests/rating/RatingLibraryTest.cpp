// Loading, initialising, reloading, uninitialising and purging the rating
// engine library.
#include <string>
#include <vector>

#include "RatingFixture.h"
#include "ZyPort/Module.h"
#include "url/UrlString.h"

namespace {

using Calls = std::vector<std::string>;

// The full call sequence of a successful init. Option 9 follows option 2 directly, and the
// environment is allocated after the last option; the failure table cuts this list at the failing
// step.
const Calls kInitOrder = {"initEngEx",   "initLog",     "setOption 2", "setOption 9",
                          "setOption 1", "setOption 3", "setOption 4", "setOption 5",
                          "setOption 6", "allocEnv",    "enableLog"};

// The expected calls when the step named last fails: that step is included and nothing after it.
// For "setOption 2" the result is initEngEx, initLog, setOption 2. A name that is not in the list
// yields the whole sequence.
Calls InitOrderUpTo(const std::string &last)
{
    Calls calls;
    for (const std::string &call : kInitOrder) {
        calls.push_back(call);
        if (call == last)
            break;
    }
    return calls;
}

// A plain function rather than an inline find, so that EXPECT_PRED2 can print both the journal
// line and the wanted part when the check fails.
bool Has(const std::string &line, const std::string &part)
{
    return line.find(part) != std::string::npos;
}

using RatingLibrary = RatingFixture;

// Runs two load failures, a path that does not exist and a library that lacks an entry, through
// the same checks. Both must give -5, and each later call must answer with its own error code
// instead of reaching the library, which the empty journal confirms at the end.
TEST_F(RatingLibrary, MissingOrIncompleteLibraryFailsAndStaysHarmless)
{
    const std::string folder = StandInControl::Folder();
    const struct {
        std::string path;
        const char *message;
    } cases[] = {
        {folder + "no-such-folder" + ZyPort::PathSeparator() + "Zidarir.dll",
         "Failed to load ZYUFE DLL (file="},
        {folder + "ZidarirPartial.dll", "Failed to get proc address from DLL (file="},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        m_log.Clear();
        EXPECT_EQ(CUrlServerLookup::LoadRatingLibraryFile(c.path), -5);
        EXPECT_TRUE(m_log.Contains(std::string(c.message) + c.path + ")"));

        // Nothing may call through an empty entry.
        EXPECT_EQ(CUrlServerLookup::PurgeRatingCache(), -1);
        EXPECT_TRUE(m_log.Contains("zyufe is not initialized."));
        EXPECT_EQ(CUrlServerLookup::InitRating(&m_config, m_host.Param()), -14);
        EXPECT_FALSE(CUrlServerLookup::IsRatingInitialized());
        EXPECT_EQ(CUrlServerLookup::SetRatingOptions(&m_config, false), -14);
        EXPECT_TRUE(m_log.Contains("Failed to get proc address from zyufe DLL"));
        // Uninitialising counts as success here, because there is nothing initialised to undo.
        EXPECT_EQ(CUrlServerLookup::UninitRating(), 0);
        CUrlServerLookup lookup;
        ZypeUrlRequest request{};
        CUrlString url("http://a.example/");
        EXPECT_EQ(lookup.RateUrl(request, url, &m_config), -14);
        // Ends the failed load, so that the second path starts from an unloaded binding.
        CUrlServerLookup::UnloadRatingLibrary();
    }
    EXPECT_TRUE(m_control->Journal().empty());
}

TEST_F(RatingLibrary, InitCallsEveryStepInOrderWithTheSnapshotValues)
{
    ASSERT_EQ(CUrlServerLookup::LoadRatingLibrary(), 0);
    ASSERT_EQ(CUrlServerLookup::InitRating(&m_config, m_host.Param()), 0);
    EXPECT_TRUE(CUrlServerLookup::IsRatingInitialized());
    // The journal has not been cleared since the load, so this also shows that loading by itself
    // makes no recorded call.
    EXPECT_EQ(m_control->Calls(), kInitOrder);

    // Each part is searched for in the last journal line of its call. The values come from SetUp:
    // port 0x10000 + 8080 arrives as 8080, log switch 0x101 as 1, and the password "secret" shows
    // up by its length, 6.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"initEngEx", "arg1=\"" + m_control->ControlName() + "\" arg2=\"arg-two\""},
        {"initLog", "zero=0 callback=set filter=set"},
        {"setOption 2",
         "size=364 enable=1 port=8080 server=\"proxy.example\" user=\"alice\" password=6chars"},
        {"setOption 9", "size=4 value=3"},
        {"setOption 1", "size=260 port=443 server=\"rs.example\""},
        {"setOption 3", "size=4 value=2"},
        {"setOption 4", "size=4 value=1000"},
        {"setOption 5", "size=4 value=3600"},
        {"setOption 6", "size=4 value=15"},
        {"enableLog", "value=1"},
    };
    for (const auto &[call, part] : expected)
        EXPECT_PRED2(Has, m_control->LastLine(call), part);

    // The level filter compares signed against dwZyufeLogLevel.
    EXPECT_TRUE(CUrlServerLookup::IsEngineLogLevelOn(5));
    // A negative level passes because -3 <= 5. Compared as unsigned, it would be a huge number and
    // be filtered out.
    EXPECT_TRUE(CUrlServerLookup::IsEngineLogLevelOn(-3));
    EXPECT_FALSE(CUrlServerLookup::IsEngineLogLevelOn(6));

    // Already initialised: nothing is called again.
    m_control->ClearJournal();
    EXPECT_EQ(CUrlServerLookup::InitRating(&m_config, m_host.Param()), 0);
    EXPECT_TRUE(m_control->Journal().empty());
}

TEST_F(RatingLibrary, TextsAreCutToTheLibraryFields)
{
    ZypeURLFilterConfig &c = m_config.m_cfg;
    // Full fields without a NUL.
    std::memset(c.szProxyServer, 'p', sizeof c.szProxyServer);
    // The array is filled to its last byte, so a copy that looked for a terminator would run on
    // into the neighbouring fields.
    std::memset(c.szProxyUser, 'u', sizeof c.szProxyUser);
    std::memset(c.szProxyPassword, 'w', sizeof c.szProxyPassword);
    std::memset(c.szLookupServer, 's', sizeof c.szLookupServer);
    std::memset(c.szZyufeInitArg2, 'a', sizeof c.szZyufeInitArg2);
    ASSERT_EQ(CUrlServerLookup::LoadRatingLibrary(), 0);
    ASSERT_EQ(CUrlServerLookup::InitRating(&m_config, m_host.Param()), 0);

    // The closing quote directly after the repeated letters pins the exact length: 256 for the
    // server and 32 for the user, while the password is reported as 64 characters.
    EXPECT_PRED2(Has, m_control->LastLine("setOption 2"),
                 "server=\"" + std::string(256, 'p') + "\" user=\"" + std::string(32, 'u') +
                     "\" password=64chars");
    EXPECT_PRED2(Has, m_control->LastLine("setOption 1"),
                 "server=\"" + std::string(256, 's') + "\"");
    EXPECT_PRED2(Has, m_control->LastLine("initEngEx"),
                 "arg2=\"" + std::string(256, 'a') + "\" ->");
}

// Forces one step at a time to fail and expects -14, an uninitialised engine and no call beyond
// that step. The library is loaded once for the whole table; since each init fails, the next case
// can start again from the first step.
TEST_F(RatingLibrary, FailingStepStopsTheLaterOnes)
{
    // The control text sets the result a call returns. Both 0 and negative values appear as
    // failures, so a check for negative results alone would let "initEngEx=0" or "setOption.9=0"
    // through.
    const struct {
        const char *control;
        const char *lastCall;
        const char *message;
    } cases[] = {
        {"initEngEx=0", "initEngEx", "Zyufe initial fail, ret(0)"},
        {"initLog=-3", "initLog", "Zyufe initialize log fail, ret(-3)"},
        {"setOption.2=-1", "setOption 2", "Zyufe set proxy info option fail, ret(-1)"},
        {"setOption.9=0", "setOption 9", "Zyufe set rating protocol option fail, ret(0)"},
        {"setOption.1=-1", "setOption 1", "Zyufe set RS server info option fail, ret(-1)"},
        {"setOption.3=-1", "setOption 3", "Zyufe set rating type option fail, ret(-1)"},
        {"setOption.4=-1", "setOption 4", "Zyufe set cache size option fail, ret(-1)"},
        {"setOption.5=-7", "setOption 5", "Zyufe set cache life option fail, ret(-7)"},
        {"setOption.6=-1", "setOption 6", "Zyufe set rs timeout option fail, ret(-1)"},
        {"allocEnv=0", "allocEnv", "Zyufe allocate environment Engine Extended failed, ret(0)"},
        {"enableLog=-2", "enableLog", "Zyufe enable log fail, ret(-2)"},
    };
    ASSERT_EQ(CUrlServerLookup::LoadRatingLibrary(), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        m_control->Write(c.control);
        m_control->ClearJournal();
        m_log.Clear();
        EXPECT_EQ(CUrlServerLookup::InitRating(&m_config, m_host.Param()), -14);
        EXPECT_FALSE(CUrlServerLookup::IsRatingInitialized());
        EXPECT_EQ(m_control->Calls(), InitOrderUpTo(c.lastCall));
        EXPECT_TRUE(m_log.Contains(c.message));
        // The general "setoption" message is expected for each step after initLog. That includes
        // allocEnv and enableLog, although they set no option.
        const bool optionStep =
            std::string(c.lastCall) != "initEngEx" && std::string(c.lastCall) != "initLog";
        EXPECT_EQ(m_log.Contains("Zyufe setoption fail"), optionStep);
    }
}

// Passing false to SetRatingOptions sends the proxy and protocol options alone. The lookup server
// and cache size are changed as well, to show that the reload does not pass them on.
TEST_F(RatingLibrary, ReloadSetsOnlyProxyAndProtocol)
{
    LoadAndInit();
    ZypeURLFilterConfig &c = m_config.m_cfg;
    SetText(c.szProxyServer, "other.example");
    c.dwEnableProxy = 0;
    c.dwEnableZyufeDns = 0;
    SetText(c.szLookupServer, "changed.example");
    c.dwCacheSize = 5;
    EXPECT_EQ(CUrlServerLookup::SetRatingOptions(&m_config, false), 0);
    EXPECT_EQ(m_control->Calls(), (Calls{"setOption 2", "setOption 9"}));
    // The port was left alone and is still sent as 8080 although the proxy is now disabled.
    EXPECT_PRED2(Has, m_control->LastLine("setOption 2"),
                 "enable=0 port=8080 server=\"other.example\"");
    EXPECT_PRED2(Has, m_control->LastLine("setOption 9"), "value=1");

    // A failed reload reports -14 and leaves the engine initialised.
    m_control->Write("setOption.9=-1");
    // Cleared so that the next check sees the calls of the failing reload alone. Option 2 succeeds
    // before option 9 fails, so both are recorded.
    m_control->ClearJournal();
    EXPECT_EQ(CUrlServerLookup::SetRatingOptions(&m_config, false), -14);
    EXPECT_EQ(m_control->Calls(), (Calls{"setOption 2", "setOption 9"}));
    EXPECT_TRUE(m_log.Contains("Zyufe set rating protocol option fail, ret(-1)"));
    EXPECT_TRUE(CUrlServerLookup::IsRatingInitialized());
}

TEST_F(RatingLibrary, UninitKeepsTheFlagUntilBothCallsSucceed)
{
    ASSERT_EQ(CUrlServerLookup::LoadRatingLibrary(), 0);
    // Loaded but never initialised: the result is 0 and no library call is made.
    EXPECT_EQ(CUrlServerLookup::UninitRating(), 0);
    EXPECT_TRUE(m_log.Contains("not initialized, no need to unintialize."));
    EXPECT_TRUE(m_control->Journal().empty());
    // LoadAndInit loads the library itself, so the binding is returned to the unloaded state
    // first.
    CUrlServerLookup::UnloadRatingLibrary();

    LoadAndInit();
    const struct {
        const char *control;
        int32_t result;
        Calls calls;
        bool initialized;
        const char *message;
    } steps[] = {
        {"freeEnv=0",
         -14,
         {"freeEnv"},
         true,
         "Zyufe free environment Engine Extended failed, ret(0)"},
        {"uninitEngEx=-4", -14, {"freeEnv", "uninitEngEx"}, true, "Zyufe uninitial fail, ret(-4)"},
        {"", 0, {"freeEnv", "uninitEngEx"}, false, "Zyufe uninitial success, ret(1)"},
        {"", 0, {}, false, "not initialized, no need to unintialize."},
    };
    // The steps depend on each other and must stay in this order. A failing freeEnv stops before
    // uninitEngEx; a failing uninitEngEx keeps the flag, so the third step calls freeEnv again.
    // Once both succeed the flag drops, and the fourth step calls nothing.
    for (const auto &s : steps) {
        SCOPED_TRACE(s.message);
        m_control->Write(s.control);
        m_control->ClearJournal();
        m_log.Clear();
        EXPECT_EQ(CUrlServerLookup::UninitRating(), s.result);
        EXPECT_EQ(m_control->Calls(), s.calls);
        EXPECT_EQ(CUrlServerLookup::IsRatingInitialized(), s.initialized);
        EXPECT_TRUE(m_log.Contains(s.message));
    }
}

TEST_F(RatingLibrary, PurgeReportsTheLibraryResult)
{
    EXPECT_EQ(CUrlServerLookup::PurgeRatingCache(), -1);
    EXPECT_TRUE(m_log.Contains("zyufe is not initialized."));

    LoadAndInit();
    EXPECT_EQ(CUrlServerLookup::PurgeRatingCache(), 0);
    // A result of 0 is a failure too. The code is logged in decimal and as 32-bit hex: -310
    // becomes 2^32 - 310, which is 0XFFFFFECA.
    const struct {
        const char *control;
        const char *message;
    } failures[] = {
        {"purgeCache=0", "Purge Failed (ErrCode=0, 0X0)"},
        {"purgeCache=-310", "Purge Failed (ErrCode=-310, 0XFFFFFECA)"},
    };
    for (const auto &f : failures) {
        m_control->Write(f.control);
        EXPECT_EQ(CUrlServerLookup::PurgeRatingCache(), -1);
        EXPECT_TRUE(m_log.Contains(f.message)) << f.control;
    }
    // The journal is not cleared inside the loop, so it holds the successful purge and the two
    // failing ones.
    EXPECT_EQ(m_control->Calls(), (Calls{"purgeCache", "purgeCache", "purgeCache"}));
}

// Calls the static callback directly, without the fixture, so it has to work with no library
// loaded or initialised.
TEST(RatingEngineLog, CallbackFormatsItsLineAndAnswersOne)
{
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    EXPECT_EQ(CUrlServerLookup::OnEngineLog(2, "fn", "file.c", 12, "ZYUFE", -5, "msg"), 1);
    EXPECT_TRUE(log.Contains("[ZYUFE] level2 fn err(-5) \"msg\" file.c(12) "));
    // Null texts must be accepted and still be answered with 1.
    EXPECT_EQ(CUrlServerLookup::OnEngineLog(1, nullptr, nullptr, 0, nullptr, 0, nullptr), 1);
}

} // namespace
