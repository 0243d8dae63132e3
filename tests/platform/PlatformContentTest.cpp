// Content scanning through the platform: the content-scan context of a scan
// context, the pieces added to it, the verdict of the scan, and its end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "PlatformFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Cmd = CPlatformStandIn;

struct PlatformContent : PlatformFixture {
    // A context whose URL was rated (category 10: passes).
    ZypxContext RatedContext(const char *url = "http://rated.example/page")
    {
        // The result is handed to the platform before the URL is scanned, since that scan is what
        // fetches it into the context.
        ZYUFE_RATE_RESULT rating{};
        rating.ui32CategoryNo = 1;
        rating.ai8Categories[0] = 0x10;
        rating.ui8GixScore = 90;
        rating.eCredibility.eLevel = 3;
        platform.SetRateResult(&rating, sizeof rating);
        ZypxContext ctx = Create();
        ZypeScanOutput *out = nullptr;
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns the context.
        EXPECT_EQ(ScanUrl(ctx, url, out), ZYPE_OK);
        return ctx;
    }
};

// The answer is success with an empty output rather than an error, and no platform call is made.
// The elapsed line is written all the same.
TEST_F(PlatformContent, ScanBeforeAnyAddHasNothingToScan)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = Create();
    // Drops what creating the context may have recorded, so that the empty journal below speaks
    // for the scan alone.
    platform.ClearRecords();
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    ZypeScanOutput *out = nullptr;
    EXPECT_EQ(ScanContent(ctx, out), ZYPE_OK);
    EXPECT_EQ(out->data, nullptr);
    EXPECT_EQ(out->size, 0u);
    EXPECT_TRUE(log.Contains("Content scan context hasn't been created, so we skip to scan."));
    EXPECT_EQ(log.CountContaining("Content Scan (or Clear Buffer) Elapsed "), 1u);
    EXPECT_THAT(Journal(), IsEmpty());
}

// The first add opens the interface and the content-scan context, the second reuses both, and the
// scan closes them after its verdict. The test then follows one handle through the five calls and
// checks the layout of each input.
TEST_F(PlatformContent, OneSeriesOfAddsIsScannedOnceAndThenEnded)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    host.ClearRecords();
    ZypxContext ctx = RatedContext();
    platform.ClearRecords();
    // The score is 40 and the threat type 7; both come back in the record, and the score is low
    // enough to block.
    platform.SetScanResult(40, 7);
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();

    ASSERT_EQ(Add(ctx, 11, "GET /page HTTP/1.1"), ZYPE_OK);
    // The explicit length keeps the null byte inside the piece: 4 + 1 + 5 = 10 bytes. Taken as a C
    // string it would end after "body".
    ASSERT_EQ(Add(ctx, 13, std::string("body\0bytes", 10)), ZYPE_OK);
    ZypeScanOutput *out = nullptr;
    ASSERT_EQ(ScanContent(ctx, out), ZYPE_OK);
    ASSERT_EQ(out->size, sizeof(ZypeContenScanOut));
    const auto &record = *static_cast<const ZypeContenScanOut *>(out->data);
    EXPECT_EQ(record.dwVerdict, 1u);
    EXPECT_EQ(record.dwScore, 40u);
    EXPECT_EQ(record.dwThreatType, 7u);
    EXPECT_EQ(record.dwReason, ZYPE_REASON_CRED_SCORE);

    EXPECT_THAT(Journal(), ElementsAre("query#1", "call#1 INIT", "call#1 ADD", "call#1 ADD",
                                       "call#1 SCAN", "call#1 UNINIT", "release#1"));
    // Queries and releases are not in this list, so the indexes are 0 for the init, 1 and 2 for
    // the adds, 3 for the scan and 4 for the uninit.
    const auto calls = platform.Calls();
    const uint64_t handle = calls[0].qwHandle;
    ASSERT_NE(handle, 0u);
    // The init takes no input and has 8 bytes of output, room for the handle the later calls pass.
    EXPECT_EQ(calls[0].dwInputSize, 0u);
    EXPECT_EQ(calls[0].dwOutputCapacity, 8u);

    // In the 88-byte record each text has a pointer and a separate 32-bit length: the URL's are at
    // 16 and 60, with 25 characters, the request line's at 24 and 64, with 18. Slots of other
    // kinds stay null.
    const auto &first = calls[1]; // kind 11: address and URL of the rating too
    EXPECT_EQ(first.dwInputSize, 88u);
    EXPECT_FALSE(first.bOutput);
    EXPECT_EQ(first.qwHandle, handle);
    EXPECT_EQ(first.Referenced(8), "");
    EXPECT_EQ(first.Referenced(16), "http://rated.example/page");
    EXPECT_EQ(first.U32At(60), 25u);
    EXPECT_EQ(first.Referenced(24), "GET /page HTTP/1.1");
    EXPECT_EQ(first.U32At(64), 18u);
    for (uint32_t offset : {32u, 40u, 48u})
        EXPECT_FALSE(first.Refers(offset)) << offset;

    // The body's pair is at 40 and 72. Address and URL are left out here, although the context
    // still has its rating.
    const auto &second = calls[2]; // kind 13: only its own pair
    for (uint32_t offset : {8u, 16u, 24u, 32u, 48u})
        EXPECT_FALSE(second.Refers(offset)) << offset;
    EXPECT_EQ(second.Referenced(40), std::string("body\0bytes", 10));
    EXPECT_EQ(second.U32At(72), 10u);
    for (size_t offset : {56u, 60u, 64u, 68u, 76u, 80u, 84u})
        EXPECT_EQ(second.U32At(offset), 0u) << offset;

    // The 24 input bytes hold a pointer to the rating at offset 8 and zero at 16.
    const auto &scan = calls[3]; // with the URL's rating
    EXPECT_EQ(scan.dwInputSize, 24u);
    EXPECT_EQ(scan.dwOutputCapacity, 8u);
    EXPECT_EQ(scan.qwHandle, handle);
    EXPECT_EQ(scan.U64At(16), 0u);
    ASSERT_TRUE(scan.Refers(8));
    // All 64 bytes must equal the rating the context kept from the URL scan.
    EXPECT_EQ(std::memcmp(scan.Referenced(8).data(), &Pavo(ctx).m_rating, 64), 0);
    EXPECT_EQ(calls[4].qwHandle, handle);
    EXPECT_EQ(calls[4].dwInputSize, 8u);

    // The pieces are dumped into the log; each call has its elapsed line.
    EXPECT_EQ(log.Count(">>> dump memory"), 2u);
    EXPECT_EQ(log.CountContaining("Add Content Elapsed "), 2u);
    EXPECT_TRUE(log.Contains("Content Scan Result: BLOCK"));

    // A second scan finds no content-scan context.
    platform.ClearRecords();
    ZypeScanOutput *again = nullptr;
    EXPECT_EQ(ScanContent(ctx, again), ZYPE_OK);
    EXPECT_EQ(again->data, nullptr);
    EXPECT_THAT(Journal(), IsEmpty());
    EXPECT_EQ(platform.OpenHandles(), 0u);
    EXPECT_EQ(platform.OpenInterfaces(), 0u);
    EXPECT_THAT(platform.Faults(), IsEmpty());
    EXPECT_THAT(host.Notifications(), IsEmpty());
}

// Covers both sides of the threshold and both ends of the score range, and checks that verdict,
// reason and log agree in each case.
TEST_F(PlatformContent, ScoreBelowTheThresholdBlocks)
{
    struct Case {
        uint32_t dwThreshold;
        uint8_t ui8Score;
        uint32_t dwVerdict;
        bool bOutOfRange;
    };
    // The comparison is strict: at threshold 50 a score of 49 blocks and 50 passes. Scores count
    // from 1 to 99; 0 and 100 are out of range and pass, although 0 is below 50. Threshold 0
    // therefore blocks nothing, and threshold 100 blocks even 99.
    const Case cases[] = {
        {50, 49, 1, false}, {50, 50, 0, false}, {50, 1, 1, false}, {50, 99, 0, false},
        {50, 0, 0, true},   {50, 100, 0, true}, {0, 1, 0, false},  {100, 99, 1, false},
    };
    ASSERT_EQ(Init(), ZYPE_OK);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "threshold " << c.dwThreshold << " score " << int(c.ui8Score));
        // Changed while the engine is running, and before Create, so the new context works with
        // this threshold without another Init.
        host.SetContentScan(c.dwThreshold);
        platform.SetScanResult(c.ui8Score, 3);
        CLogCapture log;
        ASSERT_TRUE(log.IsReady()) << log.Error();
        ZypxContext ctx = Create(kContentSubType, 1);
        ASSERT_EQ(Add(ctx, 12, "x"), ZYPE_OK);
        ZypeScanOutput *out = nullptr;
        ASSERT_EQ(ScanContent(ctx, out), ZYPE_OK);
        ASSERT_NE(out->data, nullptr);
        const auto &record = *static_cast<const ZypeContenScanOut *>(out->data);
        EXPECT_EQ(record.dwVerdict, c.dwVerdict);
        EXPECT_EQ(record.dwReason, c.dwVerdict != 0 ? ZYPE_REASON_CRED_SCORE : 0u);
        // The score is reported as the platform gave it, even when it was ignored for the verdict.
        EXPECT_EQ(record.dwScore, c.ui8Score);
        EXPECT_EQ(log.Contains("Warning! Credibility score is out of range, ignore it."),
                  c.bOutOfRange);
        if (!c.bOutOfRange) {
            EXPECT_TRUE(log.Contains("Compare content scan score (" + std::to_string(c.ui8Score) +
                                     ") with threshold (" + std::to_string(c.dwThreshold) + ")"));
        }
        EXPECT_EQ(Free(ctx), ZYPE_OK);
    }
}

// The first URL leaves a valid rating in the context, and the listed one, answered without the
// platform's rating, clears it. A content scan that follows must not carry the rating of the
// earlier URL.
TEST_F(PlatformContent, WhitelistedUrlSendsNoRatingAndEmptyTexts)
{
    host.SetWhitelist({"white.example/*"});
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = RatedContext("http://rated.example/");
    ASSERT_EQ(Pavo(ctx).m_bRatingValid, 1u);
    ZypeScanOutput *out = nullptr;
    ASSERT_EQ(ScanUrl(ctx, "white.example/index.html", out), ZYPE_OK);
    EXPECT_EQ(UrlRecord(out).dwReason, ZYPE_REASON_LIST);
    EXPECT_EQ(Pavo(ctx).m_bRatingValid, 0u);
    platform.ClearRecords();

    ASSERT_EQ(Add(ctx, 11, "GET / HTTP/1.1"), ZYPE_OK);
    ASSERT_EQ(ScanContent(ctx, out), ZYPE_OK);
    const auto adds = platform.Calls(Cmd::kCmdAddContent);
    ASSERT_EQ(adds.size(), 1u);
    // Kind 11 still fills the address and URL slots, but with pointers to empty texts and lengths
    // of 0, not with null pointers.
    EXPECT_TRUE(adds[0].Refers(8));
    EXPECT_TRUE(adds[0].Refers(16));
    EXPECT_EQ(adds[0].Referenced(8), "");
    EXPECT_EQ(adds[0].Referenced(16), "");
    EXPECT_EQ(adds[0].U32At(56), 0u);
    EXPECT_EQ(adds[0].U32At(60), 0u);
    const auto scans = platform.Calls(Cmd::kCmdScanContent);
    ASSERT_EQ(scans.size(), 1u);
    // Without a valid rating the scan's pointer at offset 8 is null; in the rated case above it
    // refers to 64 bytes.
    EXPECT_FALSE(scans[0].Refers(8));
}

// A failed init leaves an interface held but no handle. The next add has to give that interface
// back before it queries a new one, or the first would leak.
TEST_F(PlatformContent, FailedInitReleasesTheFirstHolderBeforeTheNextAdd)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = Create();
    platform.ClearRecords();
    // Queued for one init, so the init made by the second add succeeds.
    platform.QueueStatus(Cmd::kCmdInitScan, 0xC0000002);
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    EXPECT_EQ(Add(ctx, 12, "first"), ZYPE_OK); // goes out without a handle
    EXPECT_TRUE(log.Contains(
        "Failed to call init ctx (ZYUFE_UF_INIT_CTX_SCAN) thru PAVO, return error = 0xc0000002"));
    EXPECT_EQ(platform.Calls(Cmd::kCmdAddContent).at(0).qwHandle, 0u);
    EXPECT_EQ(Add(ctx, 12, "second"), ZYPE_OK);
    // "release#1" stands before "query#2", so the two interfaces are never open together.
    EXPECT_THAT(Journal(), ElementsAre("query#1", "call#1 INIT", "call#1 ADD", "release#1",
                                       "query#2", "call#2 INIT", "call#2 ADD"));
    EXPECT_NE(platform.Calls(Cmd::kCmdAddContent).at(1).qwHandle, 0u);
    EXPECT_EQ(platform.OpenInterfaces(), 1u);

    // A zero handle from a successful init is no content-scan context either.
    ASSERT_EQ(Free(ctx), ZYPE_OK);
    ctx = Create();
    // Here the init reports success but returns no handle. The add still answers OK, the scan
    // finds nothing to scan, and no interface is left open after Free.
    platform.SetZeroHandle(true);
    EXPECT_EQ(Add(ctx, 12, "third"), ZYPE_OK);
    EXPECT_TRUE(log.Contains(
        "After calling init ctx (ZYUFE_UF_INIT_CTX_SCAN) thru PAVO, returned ctx is NULL"));
    ZypeScanOutput *out = nullptr;
    EXPECT_EQ(ScanContent(ctx, out), ZYPE_OK);
    EXPECT_EQ(out->data, nullptr);
    ASSERT_EQ(Free(ctx), ZYPE_OK);
    EXPECT_EQ(platform.OpenInterfaces(), 0u);
    EXPECT_EQ(platform.OpenHandles(), 0u);
    EXPECT_THAT(platform.Faults(), IsEmpty());
}

// Each case queues one status for one command and checks the result and whether the host hears of
// it. The handles and interfaces counted at the end show that failures leave nothing open once the
// context is freed.
TEST_F(PlatformContent, FailuresOfAddAndScanAreNotifiedExceptRefusedContent)
{
    struct Case {
        uint32_t dwCommand;
        uint32_t dwStatus;
        int32_t lResult;
        bool bNotified;
    };
    // 0xE00E0011 from an add is the one failure with a result of its own and no notification;
    // 0xE00E0012, one higher, is an ordinary failure. 0x40000000 has its top bit clear and counts
    // as success.
    const Case cases[] = {
        {Cmd::kCmdAddContent, 0xE00E0011, ZYPE_E_CONTENT_REFUSED, false},
        {Cmd::kCmdAddContent, 0xE00E0012, ZYPE_E_FAIL, true},
        {Cmd::kCmdAddContent, 0x80000000, ZYPE_E_FAIL, true},
        {Cmd::kCmdAddContent, 0x40000000, ZYPE_OK, false},
        {Cmd::kCmdScanContent, 0x80000001, ZYPE_E_FAIL, true},
    };
    ASSERT_EQ(Init(), ZYPE_OK);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << Cmd::CommandName(c.dwCommand) << " " << std::hex << c.dwStatus);
        ZypxContext ctx = Create();
        // Cleared in every round, so the count of one notification below belongs to this case.
        host.ClearRecords();
        platform.QueueStatus(c.dwCommand, c.dwStatus);
        // Used by both kinds of case: for an add it is the call under test, for a scan it opens
        // the context and must succeed first.
        int32_t r = Add(ctx, 14, "trailer");
        ZypeScanOutput *out = nullptr;
        if (c.dwCommand == Cmd::kCmdScanContent) {
            ASSERT_EQ(r, ZYPE_OK);
            r = ScanContent(ctx, out);
            EXPECT_EQ(out->data, nullptr);
            // A successful scan would have closed it. After a failed one the handle stays, and
            // Free below has to end it.
            EXPECT_EQ(Pavo(ctx).m_hCsCtx != 0, true); // a failed scan keeps the context open
        }
        EXPECT_EQ(r, c.lResult);
        if (c.bNotified) {
            ASSERT_EQ(host.Notifications().size(), 1u);
            EXPECT_EQ(host.Notifications()[0].dwProtocol, kProtocol);
            EXPECT_EQ(host.Notifications()[0].dwModuleId, ZYPE_MODULE_ID);
            EXPECT_EQ(host.Notifications()[0].lCode, c.lResult);
        } else {
            EXPECT_THAT(host.Notifications(), IsEmpty());
        }
        ASSERT_EQ(Free(ctx), ZYPE_OK);
    }
    EXPECT_EQ(platform.OpenHandles(), 0u);
    EXPECT_EQ(platform.OpenInterfaces(), 0u);
}

// The calls are answered with success and an empty output before the platform is reached. The
// message is expected twice, once for the add and once for the scan.
TEST_F(PlatformContent, ContextWithoutContentScanAnswersContentCallsWithZero)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = Create(3);
    platform.ClearRecords();
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    EXPECT_EQ(Add(ctx, 11, "GET /"), ZYPE_OK);
    ZypeScanOutput *out = nullptr;
    EXPECT_EQ(ScanContent(ctx, out), ZYPE_OK);
    EXPECT_EQ(out->data, nullptr);
    EXPECT_EQ(log.Count("CPavoZyufe::ContentScan(): Content scan is not enabled in this context."),
              2u);
    EXPECT_THAT(Journal(), IsEmpty());
}

// A scan whose input is the clear command drops the pieces without scanning them: the journal goes
// straight to the uninit, and there is no verdict.
TEST_F(PlatformContent, ClearCommandEndsTheContentScanContext)
{
    struct Case {
        std::vector<uint8_t> block;
        bool bClears;
    };
    // The first four bytes must be 1, 0, 0, 0; what follows is ignored, as the 9, 9 shows. In {1,
    // 0, 0, 1} the fourth byte differs, so all four are compared, not just the first. Other blocks
    // lead to a normal scan.
    const Case cases[] = {
        {{1, 0, 0, 0}, true},
        {{1, 0, 0, 0, 9, 9}, true},
        {{2, 0, 0, 0}, false},
        {{1, 0, 0, 1}, false},
    };
    ASSERT_EQ(Init(), ZYPE_OK);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.block.size());
        ZypxContext ctx = Create();
        ASSERT_EQ(Add(ctx, 12, "x"), ZYPE_OK);
        platform.ClearRecords();
        ZypeScanOutput *out = nullptr;
        ASSERT_EQ(ScanContent(ctx, out, c.block.data(), static_cast<uint32_t>(c.block.size())),
                  ZYPE_OK);
        EXPECT_EQ(out->data != nullptr, !c.bClears);
        if (c.bClears) {
            EXPECT_THAT(Journal(), ElementsAre("call#1 UNINIT", "release#1"));
        } else {
            EXPECT_EQ(platform.CountCalls(Cmd::kCmdScanContent), 1u);
        }
        // Holds for both outcomes, since a normal scan also ends the content-scan context after
        // its verdict.
        EXPECT_EQ(platform.OpenHandles(), 0u);
        ASSERT_EQ(Free(ctx), ZYPE_OK);
        // Starts the interface numbers at 1 again; the next round also expects "call#1".
        platform.ClearRecords();
    }
}

// A caller may free a context after an add without ever scanning. Free must then do what the scan
// would have done: uninit the handle first, then release the interface that call needs.
TEST_F(PlatformContent, FreeContextEndsAnOpenContentScanContext)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = Create();
    ASSERT_EQ(Add(ctx, 11, "GET /"), ZYPE_OK);
    ASSERT_EQ(platform.OpenHandles(), 1u);
    platform.ClearRecords();
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    EXPECT_EQ(Free(ctx), ZYPE_OK);
    EXPECT_THAT(Journal(), ElementsAre("call#1 UNINIT", "release#1"));
    EXPECT_EQ(platform.OpenHandles(), 0u);
    EXPECT_EQ(platform.OpenInterfaces(), 0u);
    EXPECT_EQ(log.CountContaining("CPavoZyufeCtx::DeleteCsCtx: To uninit content scan context="),
              1u);

    // A failed uninit is logged; the interface is given back all the same.
    ctx = Create();
    ASSERT_EQ(Add(ctx, 11, "GET /"), ZYPE_OK);
    // The handle is not checked after this failure, just the interface, which must not stay open
    // because the uninit was refused.
    platform.SetStatus(Cmd::kCmdUninitScan, 0xC0000009);
    EXPECT_EQ(Free(ctx), ZYPE_OK);
    EXPECT_TRUE(log.Contains("Failed to call uninit ctx (ZYUFE_UF_UNINIT_CTX_SCAN) thru PAVO, "
                             "return error = 0xc0000009"));
    EXPECT_EQ(platform.OpenInterfaces(), 0u);
    EXPECT_THAT(platform.Faults(), IsEmpty());
}

// Each thread works on a context of its own, while the engine and the platform are shared. In
// every round it rates a URL, adds one piece and scans, so content-scan contexts are opened and
// closed side by side.
TEST_F(PlatformContent, ContextsRateAndScanInParallel)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    // A score of 30 blocks, so every completed round adds exactly one to its thread's count.
    platform.SetScanResult(30, 1);
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::vector<ZypxContext> ctxs;
    for (int i = 0; i < kThreads; ++i)
        ctxs.push_back(Create());
    // One int for each thread: separate elements can be written without a lock. The vector must
    // not grow while the threads run.
    std::vector<int> blocked(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and lives until the joins.
        threads.emplace_back([&, t] {
            ZypxContext ctx = ctxs[t];
            for (int round = 0; round < kRounds; ++round) {
                auto request = std::make_unique<ZypeUrlRequest>();
                std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
                std::snprintf(request->szUrl, sizeof request->szUrl, "http://site%d.example/%d", t,
                              round);
                ZypeScanInput url{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0, request.get()};
                ZypeScanOutput out{0, nullptr};
                // An output is freed when the scan that filled it succeeded. Failures are not
                // asserted inside the thread; they show up in the counts below.
                if (engine.Scan(ctx, &url, &out) == ZYPE_OK)
                    engine.FreeOutput(&out);
                char body[] = "content";
                // sizeof counts the terminator too, so the piece has 8 bytes.
                ZypeScanInput add{12, 1, sizeof body, 0, body};
                ZypeScanOutput none{0, nullptr};
                // The result is not looked at: if no content-scan context came of this add, the
                // scan below has no data and the round is missing from the count.
                engine.Scan(ctx, &add, &none);
                ZypeScanInput scan{ZYPE_CONTENT_SCAN, 1, 0, 0, nullptr};
                ZypeScanOutput verdict{0, nullptr};
                if (engine.Scan(ctx, &scan, &verdict) == ZYPE_OK && verdict.data != nullptr) {
                    blocked[t] +=
                        static_cast<const ZypeContenScanOut *>(verdict.data)->dwVerdict != 0;
                    engine.FreeOutput(&verdict);
                }
            }
        });
    }
    // Joined before the counts are read, which makes the threads' writes visible here.
    for (auto &thread : threads)
        thread.join();
    // 25 for each thread means that no round lost its verdict to another thread.
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(blocked[t], kRounds) << t;
    // The contexts have not been freed at this point; nothing is open because each scan closed
    // what its add had opened.
    EXPECT_EQ(platform.OpenHandles(), 0u);
    EXPECT_EQ(platform.OpenInterfaces(), 0u);
    EXPECT_THAT(platform.Faults(), IsEmpty());
}

} // namespace
