// Ways of writing a URL that name the same resource as a plainer URL: through
// the engine, each verdict is that of the plain URL or stricter, never more
// lenient; URLs written plainly keep their verdicts.
#include <cstring>
#include <memory>
#include <string>

#include "EngineFixture.h"
#include "LogCapture.h"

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
        std::strcpy(host.Main().szExclusionExtensions, "jpg,png,gif");
        host.SetWhitelist({"http://www.casino.example/help/*", "http://user:pw@ok.example/*"});
        host.SetBlacklist({"http://bad.example/x*", "http://evil.example/*", "http://192.168.1.1/*",
                           "http://www.casino.example/games*"});
    }

    // Scans url on a fresh context: verdict and reason of the record.
    std::pair<uint32_t, uint32_t> ScanOnce(const char *url)
    {
        ZypxContext ctx = Create(7);
        EXPECT_NE(ctx, ZYPX_INVALID_CONTEXT);
        auto request = std::make_unique<ZypeUrlRequest>();
        std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
        std::strcpy(request->szUrl, url);
        ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0, request.get()};
        ZypeScanOutput out{0, nullptr};
        std::pair<uint32_t, uint32_t> result{99, 99};
        EXPECT_EQ(engine.Scan(ctx, &input, &out), ZYPE_OK) << url;
        if (out.data != nullptr) {
            const auto &record = *static_cast<const ZypeURLFilterOutput *>(out.data);
            result = {record.dwVerdict, record.dwReason};
            engine.FreeOutput(&out);
        }
        engine.FreeContext(ctx);
        return result;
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
        DisguisedCase{"http://user:pw@ok.example/a", 0, 0, "http://ok.example/a"}));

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
