// The URL scan pipeline through the engine: every case it distinguishes is
// checked field by field in the 688-byte record.
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "EngineFixture.h"
#include "LogCapture.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// A copy of one output record with its text fields as strings, so that a test can check them after
// the engine's record has been freed. Read fills it by position, so the order of the members
// matters.
struct Record {
    uint32_t verdict, mode, credLevel, credScore, reason, groupValue, threshold;
    std::string groupId, groupName, code, name, credGroup, realIp, resultGroupId, resultCode;
};

Record Read(const ZypeURLFilterOutput &o)
{
    // Reports a field without a NUL as a failure and still reads no further than the field, since
    // strnlen stops at the given size.
    auto text = [](const char *field, size_t size) {
        EXPECT_NE(std::memchr(field, 0, size), nullptr) << "field not NUL-terminated";
        return std::string(field, strnlen(field, size));
    };
    // The values go in by position and must follow the declaration order in Record. Two neighbours
    // of the same type, such as dwCredLevel and dwCredScore, could be swapped without a compile
    // error.
    return Record{o.dwVerdict,
                  o.dwMode,
                  o.dwCredLevel,
                  o.dwCredScore,
                  o.dwReason,
                  o.dwGroupValue,
                  o.dwScoreThreshold,
                  text(o.szCategoryGroupId, sizeof o.szCategoryGroupId),
                  text(o.szCategoryGroupName, sizeof o.szCategoryGroupName),
                  text(o.szCategoryCode, sizeof o.szCategoryCode),
                  text(o.szCategoryName, sizeof o.szCategoryName),
                  text(o.szCredGroupName, sizeof o.szCredGroupName),
                  text(o.szRealIP, sizeof o.szRealIP),
                  text(o.szResultGroupId, sizeof o.szResultGroupId),
                  text(o.szResultCode, sizeof o.szResultCode)};
}

// Sets up one configuration for all the pipeline tests before Init runs. A test that needs
// something else changes the host first and calls Init itself, as the load reads what the host
// holds at that moment.
struct ScanPipeline : EngineFixture {
    void SetUp() override
    {
        host.Main().dwCredScrThreshold = 40;
        host.AddCategory("4A", "Gambling");
        // The category lists decide which group a record names: "ER" leads to group 01, "L3" to
        // group 02 and "UD" to group 03. "UD" is left out of the categories on purpose; one test
        // below adds it.
        host.AddGroup("01", "Risky", "4A,ER");
        host.AddGroup("02", "Levels", "L0,L3");
        host.AddGroup("03", "Lists", "UD");
        // Values belong to sets of groups: group 03 gives 9, groups 01 and 02 give 5. The
        // different numbers let a test tell which group a blocked URL was counted under.
        host.AddGroupValue(9, "03");
        host.AddGroupValue(5, "01,02");
        // With rating off, a URL that no list decides needs no answer from the rating library.
        host.Main().dwEnableServerLookup = 0;
        std::strcpy(host.Main().szExclusionExtensions, "jpg");
        // "both.example" stands in both lists, so that a test can see which of them wins.
        host.SetWhitelist({"good.example/*", "both.example/*"});
        host.SetBlacklist({"bad.example/*", "both.example/*"});
    }

    // Scans url on a new context and returns the record (freed afterwards).
    Record ScanOnce(const std::string &url, int32_t expected = ZYPE_OK)
    {
        ZypxContext ctx = Create(7);
        // ASSERT_NE cannot be used here, since it returns without a value and this function must
        // return a Record.
        EXPECT_NE(ctx, ZYPX_INVALID_CONTEXT);
        // If the scan hands out no record, this empty one is returned. Its verdict 0 looks like a
        // pass, so the checks on the result code are what tell the two apart.
        Record record{};
        ZypeScanOutput out{0, nullptr};
        EXPECT_EQ(ScanUrl(ctx, url, out), expected);
        if (out.data != nullptr) {
            EXPECT_EQ(out.size, sizeof(ZypeURLFilterOutput));
            record = Read(*static_cast<ZypeURLFilterOutput *>(out.data));
            // The text and numbers were copied by Read just before, so the record can be freed
            // here.
            EXPECT_EQ(engine.FreeOutput(&out), ZYPE_OK);
        }
        engine.FreeContext(ctx);
        return record;
    }

    // Scans url on a context of the caller's choice. The caller owns what arrives in out and must
    // hand it to FreeOutput, also when it looks only at the result code.
    int32_t ScanUrl(ZypxContext ctx, const std::string &url, ZypeScanOutput &out)
    {
        auto request = std::make_unique<ZypeUrlRequest>();
        std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
        // The copy stops one byte short of the field and the memory was zeroed before, so the URL
        // ends in a NUL even when it is longer than the field and gets cut.
        url.copy(request->szUrl, sizeof(request->szUrl) - 1);
        ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0, request.get()};
        return engine.Scan(ctx, &input, &out);
    }
};

TEST_F(ScanPipeline, ExcludedExtensionPassesBeforeAnyList)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    // The extension is configured as "jpg" and the URL ends in ".JPG", so the comparison must
    // ignore case.
    const Record r = ScanOnce("http://bad.example/photo.JPG");
    EXPECT_EQ(r.verdict, 0u);
    // Reason 0, not ZYPE_REASON_LIST, says that no list took part in the decision.
    EXPECT_EQ(r.reason, 0u);
    EXPECT_EQ(r.code, "");
    EXPECT_EQ(r.credLevel, 3u);
    EXPECT_EQ(r.credScore, 81u);
    EXPECT_EQ(r.credGroup, "Levels"); // the group holding "L3"
    EXPECT_EQ(r.resultCode, "");
    EXPECT_EQ(r.threshold, 40u);
}

TEST_F(ScanPipeline, WhitelistedUrlPassesWithReasonOne)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    const Record r = ScanOnce("good.example/index.html");
    EXPECT_EQ(r.verdict, 0u);
    // The reason tells this pass from one where nothing matched: both have verdict 0, but only a
    // list decision carries ZYPE_REASON_LIST.
    EXPECT_EQ(r.reason, ZYPE_REASON_LIST);
    EXPECT_EQ(r.code, "");
    EXPECT_EQ(r.groupId, "");
    EXPECT_EQ(r.credLevel, 3u);
    EXPECT_EQ(r.credScore, 81u);
    EXPECT_EQ(r.credGroup, "Levels");
    // A pass names no category and therefore no group, so neither 5 nor 9 applies.
    EXPECT_EQ(r.groupValue, 0u);
}

TEST_F(ScanPipeline, BlacklistedUrlIsBlockedWithUdAsAnUnknownCategory)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    const Record r = ScanOnce("bad.example/x");
    EXPECT_EQ(r.verdict, 1u);
    EXPECT_EQ(r.reason, ZYPE_REASON_LIST);
    // "UD" is no category of the host's: the record says "ER" and the group holding it.
    EXPECT_EQ(r.code, "ER");
    EXPECT_EQ(r.name, "ER");
    EXPECT_EQ(r.groupId, "01");
    EXPECT_EQ(r.groupName, "Risky");
    EXPECT_EQ(r.resultCode, "ER");
    EXPECT_EQ(r.resultGroupId, "01");
    // The value follows the replaced code: "ER" is in group 01, which belongs to the set with
    // value 5. Group 03, which holds "UD", would have given 9.
    EXPECT_EQ(r.groupValue, 5u);
    EXPECT_EQ(r.mode, 0u);
}

TEST_F(ScanPipeline, WhitelistWinsOverBlacklist)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    const Record r = ScanOnce("both.example/x");
    EXPECT_EQ(r.verdict, 0u);
    // Without this check the test would also pass if neither list had matched, since such a URL
    // has verdict 0 as well, but with reason 0.
    EXPECT_EQ(r.reason, ZYPE_REASON_LIST);
}

TEST_F(ScanPipeline, DefaultBlockModeBlocksWhatTheWhitelistDoesNotPass)
{
    host.Main().dwMode = 1;
    // Once "UD" is a category of the host's, the record keeps it instead of falling back to "ER".
    // The group then becomes 03 and the value 9, where the test before last had 01 and 5.
    host.AddCategory("UD", "User defined");
    ASSERT_EQ(Init(), ZYPE_OK);
    const Record blocked = ScanOnce("nowhere.example/x");
    EXPECT_EQ(blocked.verdict, 1u);
    EXPECT_EQ(blocked.reason, ZYPE_REASON_LIST);
    EXPECT_EQ(blocked.code, "UD");
    EXPECT_EQ(blocked.name, "User defined");
    EXPECT_EQ(blocked.groupId, "03");
    EXPECT_EQ(blocked.groupName, "Lists");
    EXPECT_EQ(blocked.resultGroupId, "03");
    EXPECT_EQ(blocked.groupValue, 9u);
    EXPECT_EQ(blocked.mode, 1u);
    // This URL is on the blacklist too, so the whitelist goes first in this mode as well.
    EXPECT_EQ(ScanOnce("both.example/x").verdict, 0u);
}

TEST_F(ScanPipeline, UndecidedUrlPassesWhenRatingIsOff)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    const Record r = ScanOnce("http://nowhere.example/");
    EXPECT_EQ(r.verdict, 0u);
    EXPECT_EQ(r.reason, 0u);
    EXPECT_EQ(r.code, "");
    // A URL that passes unrated gets the same score 81 and level 3 as an excluded or whitelisted
    // one.
    EXPECT_EQ(r.credScore, 81u);
    EXPECT_EQ(r.credLevel, 3u);
}

TEST_F(ScanPipeline, ArgumentChecksRefuseWithMinus3AndNotifyWithProtocolZero)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = Create(7);
    ASSERT_NE(ctx, ZYPX_INVALID_CONTEXT);
    ZypeUrlRequest request{};
    ZypeScanOutput out{0, nullptr};
    // One call to Scan and the result it must give. The last two rows are accepted: a null block
    // is fine for ZYPE_CONTENT_SCAN when its length is 0, though not when it is 5, and content
    // type 12 is let through without a scan.
    struct Case {
        uint32_t contentType, resource, length;
        void *memblock;
        int32_t expected;
    } cases[] = {
        {3, 1, sizeof request, &request, ZYPE_E_INVALID_PARAM},
        {ZYPE_CONTENT_URL, 2, sizeof request, &request, ZYPE_E_INVALID_PARAM},
        {ZYPE_CONTENT_URL, 1, 0, nullptr, ZYPE_E_INVALID_PARAM},
        {ZYPE_CONTENT_SCAN, 1, 5, nullptr, ZYPE_E_INVALID_PARAM},
        {ZYPE_CONTENT_SCAN, 1, 0, nullptr, ZYPE_OK},
        {12, 1, 4, &request, ZYPE_OK},
    };
    for (const Case &c : cases) {
        // The records are cleared for each case, so the count below belongs to that case alone.
        host.ClearRecords();
        ZypeScanInput input{c.contentType, c.resource, c.length, 0, c.memblock};
        EXPECT_EQ(engine.Scan(ctx, &input, &out), c.expected) << c.contentType << "/" << c.resource;
        // No case hands out a record, not even the accepted ones, so the same holder serves them
        // all and nothing has to be freed.
        EXPECT_EQ(out.data, nullptr);
        EXPECT_EQ(NotifiedCodes().size(), c.expected == ZYPE_OK ? 0u : 1u);
    }
    // This input is valid, so in each of the next three calls only the argument under test is
    // wrong.
    ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof request, 0, &request};
    EXPECT_EQ(engine.Scan(ctx, nullptr, &out), ZYPE_E_INVALID_PARAM);
    EXPECT_EQ(engine.Scan(ctx, &input, nullptr), ZYPE_E_INVALID_PARAM);
    EXPECT_EQ(engine.Scan(ZYPX_INVALID_CONTEXT, &input, &out), ZYPE_E_INVALID_PARAM);
    // The context was created with protocol 7, yet the notifications for refused arguments carry
    // 0.
    for (const auto &n : host.Notifications())
        EXPECT_EQ(n.dwProtocol, 0u);
    engine.FreeContext(ctx);
}

// A URL cannot forge log lines: its control bytes are written as "\xNN".
TEST_F(ScanPipeline, ControlBytesOfTheUrlAreEscapedInTheLog)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    // The text copies the layout of a complete log line. Behind the carriage return and line feed
    // of the URL it would stand as a line of its own if those bytes were written raw.
    const std::string forged = "01/01/2000 00:00:00.000 0001:0001 !!! <ZypeURLf> forged - X(1)";
    ScanOnce("http://nowhere.example/a\r\n" + forged + "\x7f\t");
    size_t scanLines = 0;
    for (const auto &line : log.Lines()) {
        // A forged line that was taken for a real one would be read back with exactly this
        // message.
        EXPECT_NE(line.strMessage, "forged");
        EXPECT_EQ(line.strText.find_first_of("\r\n\x7f"), std::string::npos) << line.strText;
        if (line.strMessage.rfind("Scan URL: ", 0) == 0) {
            ++scanLines;
            EXPECT_EQ(line.strMessage,
                      "Scan URL: \"http://nowhere.example/a\\x0d\\x0a" + forged + "\\x7f\\x09\"");
        }
    }
    // Exactly one line must start with "Scan URL: ". Without this count the test would also pass
    // if the URL were not logged at all and the check inside the loop never ran.
    EXPECT_EQ(scanLines, 1u);
    // A URL without such bytes is written as it is.
    log.Clear();
    // The URL holds percent codes and a backslash followed by "x41" as ordinary characters.
    // Neither is decoded, and the backslash is not doubled.
    ScanOnce("http://nowhere.example/%0d%0a?q=\\x41");
    EXPECT_TRUE(log.Contains("Scan URL: \"http://nowhere.example/%0d%0a?q=\\x41\""));
}

TEST_F(ScanPipeline, EachRefusalWritesItsOwnLineWithTheOffendingField)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    ZypxContext ctx = Create(7);
    ASSERT_NE(ctx, ZYPX_INVALID_CONTEXT);
    ZypeUrlRequest request{};
    ZypeScanOutput out{0, nullptr};
#ifdef _WIN32
    // The system's string-pointer check tells memory that cannot be read.
    void *noAccess = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
    // The page is committed but denies all access, so a read of it would fault; the engine must
    // refuse the pointer instead of following it.
    ASSERT_NE(noAccess, nullptr);
    // An address this low lies in the range Windows keeps unmapped, so the pointer is not null and
    // still cannot be read.
    void *lowAddress = reinterpret_cast<void *>(static_cast<uintptr_t>(0x10));
#endif
    // One refused call and the single line it must leave, written as tag, space and message: "@@@"
    // is the tag and the rest is the message.
    struct Case {
        uint32_t contentType, resource, length;
        void *memblock;
        const char *line;
    } cases[] = {
        {3, 1, 4, &request,
         "@@@ Invalid parameter passed to ZypeScan() (protocol=7, contentType=0x3)"},
        {ZYPE_CONTENT_URL, 0x20, 4, &request,
         "@@@ Invalid parameter passed to ZypeScan() (protocol=7, resouce=0x20)"},
        {ZYPE_CONTENT_URL, 1, 0, nullptr,
         "@@@ Invalid parameter passed to ZypeScan() (protocol=7, memblock=NULL)"},
        {ZYPE_CONTENT_SCAN, 1, 5, nullptr,
         "@@@ Invalid parameter passed to ZypeScan() (protocol=7, memblock=bad pointer)"},
#ifdef _WIN32
        {ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), noAccess,
         "@@@ Invalid parameter passed to ZypeScan() (protocol=7, memblock=bad pointer)"},
        {ZYPE_CONTENT_URL, 1, 4, lowAddress,
         "@@@ Invalid parameter passed to ZypeScan() (protocol=7, memblock=bad pointer)"},
#endif
    };
    for (const Case &c : cases) {
        log.Clear();
        host.ClearRecords();
        ZypeScanInput input{c.contentType, c.resource, c.length, 0, c.memblock};
        EXPECT_EQ(engine.Scan(ctx, &input, &out), ZYPE_E_INVALID_PARAM);
        EXPECT_EQ(out.data, nullptr);
        std::vector<std::string> lines;
        // Lines tagged ".w." are left out, so that what remains can be compared as a whole: the
        // refusal must leave its own line and no second one.
        for (const auto &line : log.Lines())
            if (line.strTag != ".w.")
                lines.push_back(line.strTag + " " + line.strMessage);
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        EXPECT_EQ(NotifiedCodes(), std::vector<int32_t>{ZYPE_E_INVALID_PARAM}) << c.line;
    }
#ifdef _WIN32
    // MEM_RELEASE requires a size of 0 and frees the whole region reserved above.
    VirtualFree(noAccess, 0, MEM_RELEASE);
#endif
    log.Clear();
    // With no input block there is no field to name, so the line carries the protocol alone.
    EXPECT_EQ(engine.Scan(ctx, nullptr, &out), ZYPE_E_INVALID_PARAM);
    EXPECT_TRUE(log.Contains("Invalid parameter passed to ZypeScan() (protocol=7)"));
    // Both context and input are bad here. The line names the context, so that is the argument
    // checked first.
    EXPECT_EQ(engine.Scan(ZYPX_INVALID_CONTEXT, nullptr, &out), ZYPE_E_INVALID_PARAM);
    EXPECT_TRUE(log.Contains("Scan context passed to ZypeScan() is ZYPX_INVALID_CONTEXT"));

    // An empty holder is no error; a bad one is.
    log.Clear();
    ZypeScanOutput empty{0, nullptr};
    EXPECT_EQ(engine.FreeOutput(&empty), ZYPE_OK);
    EXPECT_TRUE(log.Lines().empty());
    // The size is that of a real record but the data is missing, which sets this holder apart from
    // the empty one above.
    ZypeScanOutput bad{688, nullptr};
    EXPECT_EQ(engine.FreeOutput(&bad), ZYPE_E_INVALID_PARAM);
    EXPECT_TRUE(log.Contains("Invalid parameter passed to ZypeFreeOutput()"));
    engine.FreeContext(ctx);
}

TEST_F(ScanPipeline, UrlIsReadWithinItsFieldWhateverTheLength)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = Create(7);
    ASSERT_NE(ctx, ZYPX_INVALID_CONTEXT);
    // A URL field without any NUL is cut at the field's end; length bounds only
    // the readability check, so one that ends inside "bad.example" cuts nothing.
    auto request = std::make_unique<ZypeUrlRequest>();
    // Every byte becomes 'b', so there is no NUL in the whole request, neither in the URL field
    // nor behind it.
    std::memset(request.get(), 'b', sizeof(ZypeUrlRequest));
    std::memcpy(request->szUrl, "bad.example/x", 13);
    // If the length cut the URL, 3 would leave just "bad", which is on no list, and the verdict
    // would be 0. Length 0 is accepted here because the block is not null.
    for (uint32_t length : {static_cast<uint32_t>(sizeof(ZypeUrlRequest)), 3u, 0u}) {
        ZypeScanInput input{ZYPE_CONTENT_URL, 1, length, 0, request.get()};
        ZypeScanOutput out{0, nullptr};
        ASSERT_EQ(engine.Scan(ctx, &input, &out), ZYPE_OK) << length;
        // This points into the engine's record and is valid only until FreeOutput below.
        const auto *record = static_cast<ZypeURLFilterOutput *>(out.data);
        EXPECT_EQ(record->dwVerdict, 1u) << length;
        engine.FreeOutput(&out);
    }
    engine.FreeContext(ctx);
}

TEST_F(ScanPipeline, ContextsPinTheirSnapshotUntilTheyScanOrAreFreed)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext older = Create(1);
    // The second context asks for a reload on creation, so it holds a new snapshot while the first
    // keeps the one from Init.
    ZypxContext newer = Create(2, /*reload=*/1);
    ASSERT_NE(older, ZYPX_INVALID_CONTEXT);
    ASSERT_NE(newer, ZYPX_INVALID_CONTEXT);
    CUrlFilterConfig *oldSnapshot = SnapshotOf(older);
    EXPECT_NE(oldSnapshot, SnapshotOf(newer));
    EXPECT_EQ(Snapshots().Count(), 2u);
    EXPECT_EQ(engine.FreeContext(older), ZYPE_OK);
    // The snapshot from Init is no longer the newest, and its last reference went with the
    // context, so it is removed at once.
    EXPECT_EQ(Snapshots().Count(), 1u);
    // UINT32_MAX is the probe's answer for a snapshot that is not in the list. The object is gone
    // by now, so the pointer serves only as a value to look up.
    EXPECT_EQ(Snapshots().RefCountOf(oldSnapshot), UINT32_MAX);

    // A scan moves a context to the newest snapshot.
    ZypxContext stale = Create(3);
    ASSERT_EQ(engine.ReloadConfiguration(), ZYPE_OK);
    // This is read after the reload: the reload alone has not moved the context, the scan below
    // does. newer still holds the same snapshot, as a later check shows.
    CUrlFilterConfig *before = SnapshotOf(stale);
    ZypeScanOutput out{0, nullptr};
    ASSERT_EQ(ScanUrl(stale, "http://nowhere.example/", out), ZYPE_OK);
    engine.FreeOutput(&out);
    EXPECT_NE(SnapshotOf(stale), before);
    EXPECT_EQ(SnapshotOf(newer), before); // newer has not scanned since the reload
    // One is the snapshot newer still holds, the other the newest, which stale has moved to.
    EXPECT_EQ(Snapshots().Count(), 2u);
    engine.FreeContext(newer);
    // The older snapshot goes with its last holder, and the newest stays for the contexts to come.
    EXPECT_EQ(Snapshots().Count(), 1u);
    engine.FreeContext(stale);
}

TEST_F(ScanPipeline, ReloadFailureOnCreationGivesNoContextAndOneNotification)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    host.FailListRead(CEmbeddedHost::kWhitelist, 5);
    EXPECT_EQ(Create(4, /*reload=*/1), ZYPX_INVALID_CONTEXT);
    // The host's code 5 arrives once: the failed creation does not add a notification of its own
    // to that of the reload.
    EXPECT_EQ(NotifiedCodes(), (std::vector<int32_t>{5}));
}

TEST_F(ScanPipeline, FreeingAnInvalidContextNotifies)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    EXPECT_EQ(engine.FreeContext(ZYPX_INVALID_CONTEXT), ZYPE_E_INVALID_PARAM);
    // This context holds no snapshot at all, while the next one holds a snapshot that was never
    // added to the engine's list. Both are local objects, so the refusal must not delete them.
    CUrlFilterContext orphan(nullptr, 3);
    EXPECT_EQ(engine.FreeContext(&orphan), ZYPE_E_INVALID_PARAM);
    CUrlFilterConfig unknown;
    CUrlFilterContext stranger(&unknown, 3);
    EXPECT_EQ(engine.FreeContext(&stranger), ZYPE_E_INVALID_PARAM);
    // Each of the three refused calls notifies once.
    EXPECT_EQ(NotifiedCodes(), std::vector<int32_t>(3, ZYPE_E_INVALID_PARAM));
}

// A scan asks the pair of lists in force without the lock a load holds: while a
// load is under way on another thread, scans go on with the pair that was in
// force, and the next scan after the load sees the new pair whole.
TEST_F(ScanPipeline, ScansNeitherWaitForALoadNorSeeHalfOfOne)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = Create(5);
    ASSERT_NE(ctx, ZYPX_INVALID_CONTEXT);
    EXPECT_EQ(ScanOnce("bad.example/x").verdict, 1u);
    {
        // Holding this lock stands in for a load under way. The scan runs on another thread
        // because the engine's list lock lets its owner in again, so a scan on this thread would
        // prove nothing.
        ZypxSyncObject &load = EngineListsPeer::LoadLock(engine);
        load.Lock();
        auto scan = std::async(std::launch::async, [&] {
            ZypeScanOutput out{0, nullptr};
            const int32_t r = ScanUrl(ctx, "bad.example/x", out);
            // The values 9 for a missing record and 8 below for a failed scan are no verdicts;
            // they make the final comparison with 1 fail visibly.
            const uint32_t verdict =
                out.data != nullptr ? static_cast<ZypeURLFilterOutput *>(out.data)->dwVerdict : 9;
            engine.FreeOutput(&out);
            return r == ZYPE_OK ? verdict : 8;
        });
        // Generous: only a scan that waits for the lock gets anywhere near it.
        const bool done = scan.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        // The lock must be released before scan.get(). If the scan did wait for the lock, get()
        // would otherwise never return and the test would hang instead of failing.
        load.Unlock();
        EXPECT_TRUE(done) << "a scan waited for the lock of a load";
        EXPECT_EQ(scan.get(), 1u);
    }
    // The two sites change places, so either half alone would show. With only the new blacklist,
    // "bad.example" would be on no list and pass with reason 0; with only the new whitelist,
    // "good.example" would be on no list and pass instead of being blocked.
    host.SetBlacklist({"good.example/*"});
    host.SetWhitelist({"bad.example/*"});
    ASSERT_EQ(engine.ReloadConfiguration(), ZYPE_OK);
    const Record moved = ScanOnce("bad.example/x");
    EXPECT_EQ(moved.verdict, 0u);
    EXPECT_EQ(moved.reason, static_cast<uint32_t>(ZYPE_REASON_LIST));
    EXPECT_EQ(ScanOnce("good.example/").verdict, 1u);
    engine.FreeContext(ctx);
}

} // namespace
