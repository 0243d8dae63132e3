// URLs that no list decides are rated: the rating's result lands in the record,
// and a rating engine that is not initialised fails the scan with its code.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include "EngineFixture.h"
#include "EngineLoader.h"
#include "LogCapture.h"

namespace {

namespace fs = std::filesystem;

// A control file of the stand-in rating library, beside it in the test
// program's folder, under a name of this test's own.
class RatingControl {
public:
    RatingControl(const std::string &name, const std::string &text)
        : m_path(CEngineLoader::BinaryFolder() / name)
    {
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~RatingControl()
    {
        std::error_code ec;
        fs::remove(m_path, ec);
    }

private:
    fs::path m_path;
};

struct ScanRating : EngineFixture {
    void Configure(const char *controlName)
    {
        auto &m = host.Main();
        m.dwEnableServerLookup = 1;
        m.dwEnableCategoryChk = 1;
        std::strcpy(m.szBlockCategoryGroups, "01");
        std::strcpy(m.szZyufeInitArg1, controlName);
        host.AddCategory("4A", "Gambling");
        host.AddGroup("01", "Risky", "4A");
        host.AddGroupValue(5, "01");
    }

    int32_t Scan(ZypxContext ctx, const char *url, ZypeScanOutput &out)
    {
        auto request = std::make_unique<ZypeUrlRequest>();
        std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
        std::strcpy(request->szUrl, url);
        ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0, request.get()};
        return engine.Scan(ctx, &input, &out);
    }
};

TEST_F(ScanRating, RatedCategoryBlocksAndLongRealIpIsCut)
{
    const std::string longIp(300, '7');
    RatingControl control(
        "engine_test_rating.ini",
        "[Host rated.example]\nCategories=4A\nScore=90\nLevel=2\nRealIP=" + longIp + "\n");
    Configure("engine_test_rating.ini");
    ASSERT_EQ(Init(), ZYPE_OK);
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    ZypxContext ctx = Create(7);
    ZypeScanOutput out{0, nullptr};
    ASSERT_EQ(Scan(ctx, "http://rated.example/page", out), ZYPE_OK);
    const auto &r = *static_cast<ZypeURLFilterOutput *>(out.data);
    EXPECT_EQ(r.dwVerdict, 1u);
    EXPECT_EQ(r.dwReason, ZYPE_REASON_CATEGORY);
    EXPECT_STREQ(r.szCategoryCode, "4A");
    EXPECT_STREQ(r.szCategoryName, "Gambling");
    EXPECT_STREQ(r.szCategoryGroupId, "01");
    EXPECT_STREQ(r.szResultCode, "4A");
    EXPECT_EQ(r.dwGroupValue, 5u);
    EXPECT_EQ(r.dwCredLevel, 2u);
    EXPECT_EQ(r.dwCredScore, 90u);
    EXPECT_EQ(std::string(r.szRealIP), longIp.substr(0, 256));
    engine.FreeOutput(&out);
    engine.FreeContext(ctx);

    EXPECT_TRUE(log.Contains("Scan URL: \"http://rated.example/page\""));
    EXPECT_TRUE(log.Contains("Url rating result: BLOCK"));
    const std::regex elapsed(R"(Url rating elapsed \d+ msec)");
    bool sawElapsed = false;
    for (const auto &m : log.MessagesFrom("UrlFilterEngine"))
        sawElapsed = sawElapsed || std::regex_match(m, elapsed);
    EXPECT_TRUE(sawElapsed);
}

TEST_F(ScanRating, UninitialisedRatingFailsTheScanAndNotifiesWithTheProtocol)
{
    RatingControl control("engine_test_noinit.ini", "[Engine]\ninitEngEx=0\n");
    Configure("engine_test_noinit.ini");
    EXPECT_EQ(Init(), ZYPE_E_RATING_ENGINE);
    host.ClearRecords();
    ZypxContext ctx = Create(42);
    ASSERT_NE(ctx, ZYPX_INVALID_CONTEXT);
    ZypeScanOutput out{0, nullptr};
    EXPECT_EQ(Scan(ctx, "http://rated.example/", out), ZYPE_E_RATING_ENGINE);
    EXPECT_EQ(out.data, nullptr);
    const auto notes = host.Notifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].dwProtocol, 42u);
    EXPECT_EQ(notes[0].lCode, ZYPE_E_RATING_ENGINE);
    // A list decision needs no rating.
    host.ClearRecords();
    engine.FreeContext(ctx);
}

// The rating is asked about the plain form of a disguised URL: its host, port
// and path, not the user information and trailing dot written around the host.
TEST_F(ScanRating, RatesThePlainFormOfADisguisedUrl)
{
    RatingControl control("engine_test_plain.ini", "[Host rated.example]\nCategories=4A\n");
    Configure("engine_test_plain.ini");
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = Create(7);
    for (const char *url : {"http://rated.example/page", "http://user:pw@rated.example.:80/page",
                            "http://0@rated.example//page#x"}) {
        ZypeScanOutput out{0, nullptr};
        ASSERT_EQ(Scan(ctx, url, out), ZYPE_OK) << url;
        const auto &r = *static_cast<ZypeURLFilterOutput *>(out.data);
        EXPECT_EQ(r.dwVerdict, 1u) << url;
        EXPECT_STREQ(r.szCategoryCode, "4A") << url;
        engine.FreeOutput(&out);
    }
    engine.FreeContext(ctx);
}

} // namespace
