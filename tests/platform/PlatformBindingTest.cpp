// The platform binding's life at engine start and stop, and the holder of one
// platform interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "PavoPluginFuncWrapper.h"
#include "PlatformFixture.h"
#include "platform/PavoZyufe.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

using PlatformBinding = PlatformFixture;

// Exit is called on the engine directly, so the fixture's flag is reset by hand. The binding
// instance exists just between the two calls, and the journal shows one initialise followed by one
// uninitialise.
TEST_F(PlatformBinding, InitAndExitInitialiseAndUninitialiseThePlatformOnce)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    EXPECT_EQ(platform.InitializeCalls(), 1u);
    EXPECT_NE(CPavoZyufe::Instance(), nullptr);
    engine.Exit();
    initialized = false;
    EXPECT_EQ(platform.UninitializeCalls(), 1u);
    EXPECT_EQ(CPavoZyufe::Instance(), nullptr);
    EXPECT_THAT(platform.Journal(), ElementsAre("initialize", "uninitialize"));
    EXPECT_THAT(platform.Faults(), IsEmpty());
}

// The platform's own result, -3, reaches the log, while the caller and the host's notification get
// ZYPE_E_PLATFORM_INIT. Exit after such a failure must not uninitialise a platform that never came
// up.
TEST_F(PlatformBinding, RefusedInitialisationFailsInitWithoutUninitialiseAtExit)
{
    platform.SetInitializeResult(-3);
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    EXPECT_EQ(Init(), ZYPE_E_PLATFORM_INIT);
    EXPECT_THAT(NotifiedCodes(), ElementsAre(ZYPE_E_PLATFORM_INIT));
    EXPECT_TRUE(log.Contains("fnPavoPluginInitialize failed, iRet = -3"));
    engine.Exit();
    initialized = false;
    EXPECT_EQ(platform.UninitializeCalls(), 0u);
    EXPECT_EQ(CPavoZyufe::Instance(), nullptr);
}

// The two refusals differ: a null block leaves no instance behind, but an incomplete one leaves an
// instance that PavoUninit has to remove. In neither case is the platform initialised or
// uninitialised.
TEST_F(PlatformBinding, PavoInitNeedsABlockWithAllFivePlatformSlots)
{
    EXPECT_EQ(CPavoZyufe::PavoInit(nullptr), ZYPE_E_INVALID_PARAM);
    EXPECT_EQ(CPavoZyufe::Instance(), nullptr);

    // A copy is changed, so the host's own block keeps all its slots. One empty slot is enough to
    // be refused.
    ZypeHostParam partial = *host.Param();
    partial.ReleaseInterface = nullptr;
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    EXPECT_EQ(CPavoZyufe::PavoInit(&partial), ZYPE_E_FAIL);
    EXPECT_TRUE(log.Contains("IsPavoFuncReady = FALSE"));
    EXPECT_NE(CPavoZyufe::Instance(), nullptr); // kept until the uninit
    CPavoZyufe::PavoUninit();
    EXPECT_EQ(CPavoZyufe::Instance(), nullptr);
    EXPECT_EQ(platform.InitializeCalls(), 0u);
    EXPECT_EQ(platform.UninitializeCalls(), 0u);
}

// ---- PavoPluginFuncWrapper ----------------------------------------------------

struct PluginWrapper : ::testing::Test {
    // The wrapper gets the address of the first platform slot inside the host's block, not a copy,
    // so the host must outlive each wrapper built on it.
    const void *Block() { return &host.Param()->fnPavoPluginInitialize; }

    // Declared before the platform, which is built from it; members are destroyed in reverse
    // order, so the platform goes first.
    CEmbeddedHost host;
    CPlatformStandIn platform{host};
};

// Both ways of having no interface answer -5: a null block, where no query is made, and a platform
// that hands none out. The single "query#0" in the journal comes from the second, and no release
// follows it.
TEST_F(PluginWrapper, WithoutInterfaceNothingIsCalled)
{
    {
        PavoPluginFuncWrapper none(nullptr, 10005, 100052);
        EXPECT_EQ(none.Interface(), nullptr);
        EXPECT_EQ(none.CallFunc(CPlatformStandIn::kCmdInitScan, nullptr, 0, nullptr, nullptr), -5);
        none.ReleaseInterface();
    }
    platform.SetNoInterface(true);
    {
        PavoPluginFuncWrapper refused(Block(), 10005, 100052);
        EXPECT_EQ(refused.CallFunc(CPlatformStandIn::kCmdInitScan, nullptr, 0, nullptr, nullptr),
                  -5);
        // No call went out, so there is no status to report and it stays 0.
        EXPECT_EQ(refused.LastStatus(), 0u);
    }
    EXPECT_THAT(platform.Journal(), ElementsAre("query#0"));
}

// 0x7FFFFFFF has every bit but the top one and still counts as success, while 0x80000000 has that
// bit alone and gives -1. LastStatus keeps the full value, which lets a caller tell one failure
// from another.
TEST_F(PluginWrapper, OnlyTheTopBitOfTheStatusMarksAFailure)
{
    struct Case {
        uint32_t dwStatus;
        int32_t lResult;
    };
    const Case cases[] = {
        {0, 0}, {0x7FFFFFFF, 0}, {0x40000000, 0}, {0x80000000, -1}, {0xE00E0011, -1}};
    PavoPluginFuncWrapper wrapper(Block(), 10005, 100052);
    for (const Case &c : cases) {
        platform.SetStatus(CPlatformStandIn::kCmdPurge, c.dwStatus);
        unsigned char zeros[8] = {};
        EXPECT_EQ(wrapper.CallFunc(CPlatformStandIn::kCmdPurge, zeros, 8, nullptr, nullptr),
                  c.lResult)
            << std::hex << c.dwStatus;
        EXPECT_EQ(wrapper.LastStatus(), c.dwStatus);
    }
}

// A call is logged before and after it is made. The line before shows 0xFFFFFFFB, which is -5 as
// 32 bits, the result that stands when nothing is called; the line after shows the platform's
// status, not the -1 returned to the caller.
TEST_F(PluginWrapper, LogsEachCallAndGivesTheInterfaceBackOnce)
{
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    platform.SetStatus(CPlatformStandIn::kCmdAddContent, 0xE00E0011);
    {
        PavoPluginFuncWrapper wrapper(Block(), 10005, 100052);
        unsigned char record[88] = {};
        EXPECT_EQ(wrapper.CallFunc(CPlatformStandIn::kCmdAddContent, record, 88, nullptr, nullptr),
                  -1);
        // Two releases by hand and the end of the scope give three occasions, yet the platform
        // sees one release and the log has one line for it.
        wrapper.ReleaseInterface();
        wrapper.ReleaseInterface();
    }
    EXPECT_THAT(platform.Journal(), ElementsAre("query#1", "call#1 ADD", "release#1"));
    EXPECT_EQ(platform.OpenInterfaces(), 0u);
    // Each of these messages ends in a line break.
    const auto lines = BrokenMessages(log, "PAVO ");
    ASSERT_EQ(lines.size(), 4u);
    for (const auto &line : lines)
        EXPECT_EQ(line.second, "PavoPluginFuncWrapper");
    EXPECT_THAT(lines[0].first, MatchesRegex("PAVO QueryInterface, return = .+"));
    EXPECT_THAT(
        lines[1].first,
        MatchesRegex("BF - PAVO CallFunc\\(.+, 0x20E00010, .+, 88, .+, 0\\), ret = 0xFFFFFFFB"));
    EXPECT_THAT(
        lines[2].first,
        MatchesRegex("AF - PAVO CallFunc\\(.+, 0x20E00010, .+, 88, .+, 0\\), ret = 0xE00E0011"));
    EXPECT_THAT(lines[3].first, MatchesRegex("PAVO ReleaseInterface\\(.+\\)"));
}

// The destructor releases what the caller did not, so leaving the scope early does not leak the
// interface.
TEST_F(PluginWrapper, AnInterfaceNotGivenBackIsReleasedWithTheHolder)
{
    {
        PavoPluginFuncWrapper wrapper(Block(), 10005, 100052);
    }
    EXPECT_THAT(platform.Journal(), ElementsAre("query#1", "release#1"));
    EXPECT_EQ(platform.OpenInterfaces(), 0u);
}

} // namespace
