// Ways of writing a URL that name the same resource as a plainer URL: through
// the engine, each verdict is that of the plain URL or stricter, never more
// lenient; URLs written plainly keep their verdicts.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DisguiseTable.h"
#include "EngineFixture.h"
#include "LogCapture.h"
#include "TailTable.h"
#include "ZyCommon/LogSafeText.h"

namespace {

struct DisguisedCase {
    const char *url;
    uint32_t verdict;
    uint32_t reason;
    const char *plain; // the logged plain form; null when it is the URL itself
};

struct DisguisedUrl : EngineFixture, testing::WithParamInterface<DisguisedCase> {
    void SetUp() override
    {
        host.Main().dwEnableServerLookup = 0;
        host.AddCategory("UD", "Listed"); // the record then keeps the code
        std::strcpy(host.Main().szExclusionExtensions, "jpg,png,gif");
        host.SetWhitelist({"http://www.casino.example/help/*", "http://user:pw@ok.example/*"});
        host.SetBlacklist({"http://bad.example/x*", "http://evil.example/*", "http://192.168.1.1/*",
                           "http://www.casino.example/games*"});
    }

    // Scans the request on a fresh context: the record (verdict 99 without one).
    ZypeURLFilterOutput ScanRequest(const ZypeUrlRequest &request)
    {
        ZypxContext ctx = Create(7);
        EXPECT_NE(ctx, ZYPX_INVALID_CONTEXT);
        ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0,
                            const_cast<ZypeUrlRequest *>(&request)};
        ZypeScanOutput out{0, nullptr};
        ZypeURLFilterOutput result{};
        result.dwVerdict = 99;
        EXPECT_EQ(engine.Scan(ctx, &input, &out), ZYPE_OK);
        if (out.data != nullptr) {
            result = *static_cast<const ZypeURLFilterOutput *>(out.data);
            engine.FreeOutput(&out);
        }
        engine.FreeContext(ctx);
        return result;
    }

    ZypeURLFilterOutput ScanRecord(const std::string &url)
    {
        auto request = std::make_unique<ZypeUrlRequest>();
        std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
        url.copy(request->szUrl, sizeof(request->szUrl) - 1);
        return ScanRequest(*request);
    }

    // Scans url on a fresh context: verdict and reason of the record.
    std::pair<uint32_t, uint32_t> ScanOnce(const std::string &url)
    {
        const ZypeURLFilterOutput record = ScanRecord(url);
        return {record.dwVerdict, record.dwReason};
    }
};

TEST_P(DisguisedUrl, GetsThePlainVerdictOrStricter)
{
    const DisguisedCase &want = GetParam();
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    ASSERT_EQ(Init(), ZYPE_OK);
    const auto [verdict, reason] = ScanOnce(want.url);
    EXPECT_EQ(verdict, want.verdict) << want.url;
    EXPECT_EQ(reason, want.reason) << want.url;
    if (want.plain != nullptr)
        EXPECT_EQ(log.Count(std::string("Plain form: ") + want.plain), 1u) << want.url;
    else
        EXPECT_EQ(log.CountContaining("Plain form:"), 0u) << want.url;
}

constexpr uint32_t kList = ZYPE_REASON_LIST;

INSTANTIATE_TEST_SUITE_P(
    Table, DisguisedUrl,
    testing::Values(
        // Written plainly: as before.
        DisguisedCase{"http://evil.example/page", 1, kList, nullptr},
        DisguisedCase{"http://evil.example/photo.jpg", 0, 0, nullptr},
        DisguisedCase{"http://good.example/x.php;.png", 0, 0, nullptr},
        DisguisedCase{"http://www.casino.example/help/faq", 0, kList, nullptr},
        DisguisedCase{"http://www.casino.example/games/", 1, kList, nullptr},
        DisguisedCase{"http://192.168.1.1/", 1, kList, nullptr},
        // An image only in name: the file name keeps ";..." and "#...".
        DisguisedCase{"http://evil.example/x.php;.png", 1, kList, nullptr},
        DisguisedCase{"http://evil.example/x.php#.jpg", 1, kList, "http://evil.example/x.php"},
        DisguisedCase{"http://good.example/x.php#.jpg", 0, 0, "http://good.example/x.php"},
        // Spellings of the authority.
        DisguisedCase{"http://user:pw@evil.example/", 1, kList, "http://evil.example/"},
        DisguisedCase{"http://evil.example./", 1, kList, "http://evil.example/"},
        DisguisedCase{"http://evil.example:80/", 1, kList, "http://evil.example/"},
        DisguisedCase{"HTTP://evil.example:0080/", 1, kList, "HTTP://evil.example/"},
        DisguisedCase{"http://bad.example//x", 1, kList, "http://bad.example/x"},
        // The path the server answers.
        DisguisedCase{"http://www.casino.example/help/../games", 1, kList,
                      "http://www.casino.example/games"},
        DisguisedCase{"http://www.casino.example/help/./../games/", 1, kList,
                      "http://www.casino.example/games/"},
        // Numeric hosts.
        DisguisedCase{"http://3232235777/", 1, kList, "http://192.168.1.1/"},
        DisguisedCase{"http://0xC0A80101/", 1, kList, "http://192.168.1.1/"},
        DisguisedCase{"http://0300.0250.1.1/", 1, kList, "http://192.168.1.1/"},
        // Several at once.
        DisguisedCase{"http://u:p@0xc0.168.257.:80//a/./b/../c#.gif", 1, kList,
                      "http://192.168.1.1/a/c"},
        DisguisedCase{"http://a@www.casino.example.:80/help/..//games#.png", 1, kList,
                      "http://www.casino.example/games"},
        // Whitelisted as given but not in its plain form: not whitelisted.
        DisguisedCase{"http://www.casino.example/help/../news", 0, 0,
                      "http://www.casino.example/news"},
        DisguisedCase{"http://user:pw@ok.example/a", 0, 0, "http://ok.example/a"},
        // Escaped dot segments and backslashes resolve as the server resolves them.
        DisguisedCase{"http://www.casino.example/help/%2e%2e/games", 1, kList,
                      "http://www.casino.example/games"},
        DisguisedCase{"http://www.casino.example/help\\..\\games", 1, kList,
                      "http://www.casino.example/games"},
        DisguisedCase{"http://www.casino.example/help/..%2fnews", 0, 0,
                      "http://www.casino.example/news"},
        // Escapes decoded once: "%2570" is "%70", never "p".
        DisguisedCase{"http://evil.example/%2570", 1, kList, nullptr},
        DisguisedCase{"http://bad.example/%2578", 0, 0, nullptr}));

// The shared table of disguises, each against a blacklist of its one entry:
// the verdict, and the plain form logged (none when it is the URL itself; for
// an invalid URL none, and the lists are not asked).
TEST_F(DisguisedUrl, TheDisguiseTable)
{
    host.Main().szExclusionExtensions[0] = '\0';
    host.SetWhitelist({});
    ASSERT_EQ(Init(), ZYPE_OK);
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    const std::vector<DisguiseRow> rows = DisguiseTable();
    ASSERT_GT(rows.size(), 40u);
    for (const DisguiseRow &row : rows) {
        SCOPED_TRACE(ZyCommon::LogSafeText(row.url).c_str() + std::string(" (") + row.note + ")");
        ASSERT_FALSE(row.url.empty()) << "a row of the table lacks a field";
        host.SetBlacklist({row.entry});
        engine.ReloadConfiguration();
        log.Clear();
        const ZypeURLFilterOutput record = ScanRecord(row.url);
        EXPECT_EQ(record.dwVerdict, row.blocked ? 1u : 0u);
        EXPECT_EQ(record.dwReason, row.blocked ? kList : 0u);
        EXPECT_STREQ(record.szCategoryCode, row.blocked ? "UD" : "");
        const std::string safeUrl = ZyCommon::LogSafeText(row.url).c_str();
        EXPECT_EQ(log.Count("Invalid URL: " + safeUrl), row.invalid ? 1u : 0u);
        if (row.invalid) {
            EXPECT_EQ(log.CountContaining("Plain form:"), 0u);
            EXPECT_EQ(log.CountContaining("list matched"), 0u);
        } else if (row.plain == row.url) {
            EXPECT_EQ(log.CountContaining("Plain form:"), 0u);
        } else {
            EXPECT_EQ(log.Count("Plain form: " + row.plain), 1u);
        }
    }
}

// The table of tails, host spellings and backslashes, all against its one
// configuration; a URL with a '#' also as Squid hands it on ("%23"). A block is
// a list decision; a pass is the whitelist's, the exemption's or no list's.
TEST_F(DisguisedUrl, TheTailTable)
{
    const TailTable table = ReadTailTable();
    ASSERT_GT(table.rows.size(), 60u);
    ASSERT_LT(table.exclude.size(), sizeof(host.Main().szExclusionExtensions));
    std::strcpy(host.Main().szExclusionExtensions, table.exclude.c_str());
    host.SetWhitelist(table.whitelist);
    host.SetBlacklist(table.blacklist);
    ASSERT_EQ(Init(), ZYPE_OK);
    for (const TailRow &row : table.rows) {
        ASSERT_FALSE(row.url.empty()) << "a row of the table lacks a field";
        std::vector<std::string> spellings{row.url};
        if (row.url.find('#') != std::string::npos) {
            std::string squid;
            for (const char c : row.url)
                squid += c == '#' ? std::string("%23") : std::string(1, c);
            spellings.push_back(squid);
        }
        for (const std::string &url : spellings) {
            SCOPED_TRACE(url + " (" + row.note + ")");
            const ZypeURLFilterOutput record = ScanRecord(url);
            EXPECT_EQ(record.dwVerdict, row.blocked ? 1u : 0u);
            if (row.blocked) {
                EXPECT_EQ(record.dwReason, kList);
                EXPECT_STREQ(record.szCategoryCode, "UD");
            }
        }
    }
}

// An invalid URL is blocked as the blacklist blocks, before the exclusion test
// and the whitelist; so is a URL or user agent that fills its field without a
// terminator (only a cut copy could be judged).
TEST_F(DisguisedUrl, InvalidUrlsAreBlockedBeforeExclusionAndLists)
{
    host.SetWhitelist({"*://good.example*"});
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    ASSERT_EQ(Init(), ZYPE_OK);
    for (const char *url : {"http://good.example%00.x.example/photo.jpg",
                            "http://good.example%2f.x.example/", "http://good.example/a\x01.jpg"}) {
        SCOPED_TRACE(url);
        log.Clear();
        const ZypeURLFilterOutput record = ScanRecord(url);
        EXPECT_EQ(record.dwVerdict, 1u);
        EXPECT_EQ(record.dwReason, kList);
        EXPECT_STREQ(record.szCategoryCode, "UD");
        EXPECT_EQ(log.Count(std::string("Invalid URL: ") + ZyCommon::LogSafeText(url).c_str()), 1u);
        EXPECT_EQ(log.CountContaining("Exclusion extension"), 0u);
        EXPECT_EQ(log.CountContaining("Whitelist matched"), 0u);
    }
    // Escaped control bytes outside the host stay legitimate.
    EXPECT_EQ(ScanOnce("http://good.example/form?v=a%0ab%00"), std::make_pair(0u, kList));
    EXPECT_EQ(ScanOnce("http://good.example/a%0a.jpg"), std::make_pair(0u, 0u));

    auto request = std::make_unique<ZypeUrlRequest>();
    std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
    std::memset(request->szUrl, 'a', sizeof(request->szUrl));
    std::memcpy(request->szUrl, "http://good.example/", 20);
    log.Clear();
    const ZypeURLFilterOutput cut = ScanRequest(*request);
    EXPECT_EQ(cut.dwVerdict, 1u);
    EXPECT_STREQ(cut.szCategoryCode, "UD");
    EXPECT_EQ(log.CountContaining("Invalid URL: http://good.example/aaa"), 1u);
    EXPECT_EQ(log.CountContaining("Whitelist matched"), 0u);

    std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
    std::strcpy(request->szUrl, "http://good.example/");
    EXPECT_EQ(ScanRequest(*request).dwVerdict, 0u);
    std::memset(request->szUserAgent, 'u', sizeof(request->szUserAgent));
    EXPECT_EQ(ScanRequest(*request).dwVerdict, 1u);
}

// The exclusion test logs each extension it tests once: one test when the
// plain and bare extensions are the URL's own, one for each that differs.
TEST_F(DisguisedUrl, EachExclusionTestLogsOnce)
{
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    ASSERT_EQ(Init(), ZYPE_OK);
    const struct {
        const char *url;
        const char *first;  // the URL's own extension
        const char *second; // the plain one, when it differs; else null
    } cases[] = {
        {"http://evil.example/photo.jpg", "jpg", nullptr},
        {"http://evil.example/a/../photo.JPG", "JPG", nullptr},
        {"http://evil.example/photo.jpg#x.png", "png", "jpg"},
        {"http://evil.example/x.gif;.png", "png", "gif"},
        {"http://evil.example/x.gif%23y.png", "png", "gif"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        log.Clear();
        EXPECT_EQ(ScanOnce(c.url), std::make_pair(0u, 0u));
        EXPECT_EQ(log.Count(std::string("Exclusion extension: '") + c.first + "'"), 1u);
        if (c.second != nullptr) {
            EXPECT_EQ(log.Count(std::string("Exclusion extension: '") + c.second + "'"), 1u);
        }
        EXPECT_EQ(log.CountContaining("Exclusion extension: '"), c.second != nullptr ? 2u : 1u);
    }
    // Three extensions: as given, plain (cut at ';') and bare (cut at "%23").
    log.Clear();
    EXPECT_EQ(ScanOnce("http://evil.example/a.png%23b.gif;.jpg"), std::make_pair(0u, 0u));
    for (const char *extension : {"jpg", "gif", "png"})
        EXPECT_EQ(log.Count(std::string("Exclusion extension: '") + extension + "'"), 1u)
            << extension;
    EXPECT_EQ(log.CountContaining("Exclusion extension: '"), 3u);
}

// In default-block mode a URL passes only when both its forms are whitelisted.
TEST_F(DisguisedUrl, DefaultBlockPassesOnlyWhatBothFormsWhitelist)
{
    host.Main().dwMode = 1;
    ASSERT_EQ(Init(), ZYPE_OK);
    EXPECT_EQ(ScanOnce("http://www.casino.example/help/faq"), std::make_pair(0u, kList));
    EXPECT_EQ(ScanOnce("http://www.casino.example/help/../news"), std::make_pair(1u, kList));
    EXPECT_EQ(ScanOnce("http://user:pw@ok.example/a"), std::make_pair(1u, kList));
}

} // namespace
