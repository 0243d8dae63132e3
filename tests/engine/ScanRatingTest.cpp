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

    int32_t Scan(ZypxContext ctx, const char *url, ZypeScanOutput &out,
                 uint32_t length = sizeof(ZypeUrlRequest), const char *agent = "",
                 uint32_t flag = 0)
    {
        auto request = std::make_unique<ZypeUrlRequest>();
        std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
        std::strcpy(request->szUrl, url);
        std::strcpy(request->szUserAgent, agent);
        request->dwRequestFlag = flag;
        ZypeScanInput input{ZYPE_CONTENT_URL, 1, length, 0, request.get()};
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

TEST_F(ScanRating, TheRequestIsReadWholeWhateverTheLength)
{
    const fs::path journal = CEngineLoader::BinaryFolder() / "engine_test_request.journal";
    fs::remove(journal);
    RatingControl control("engine_test_request.ini",
                          "[Engine]\nJournal=engine_test_request.journal\n");
    Configure("engine_test_request.ini");
    host.SetBlacklist({"http://blocked.example/*"});
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = Create(7);

    // length bounds only the readability check of the URL text: the host may
    // give 0, the text's length with its NUL, or the record's size.
    const std::string blocked = "http://blocked.example/a";
    for (const uint32_t length : {0u, static_cast<uint32_t>(blocked.size() + 1), 5u}) {
        SCOPED_TRACE(length);
        ZypeScanOutput out{0, nullptr};
        ASSERT_EQ(Scan(ctx, blocked.c_str(), out, length), ZYPE_OK);
        const auto &r = *static_cast<ZypeURLFilterOutput *>(out.data);
        EXPECT_EQ(r.dwVerdict, 1u);
        EXPECT_EQ(r.dwReason, ZYPE_REASON_LIST);
        engine.FreeOutput(&out);
    }

    // The rating sees the User-Agent and the request flag with length 0 too.
    ZypeScanOutput out{0, nullptr};
    ASSERT_EQ(Scan(ctx, "http://rated.example/p", out, 0, "Agent/1.0", 1), ZYPE_OK);
    engine.FreeOutput(&out);
    engine.FreeContext(ctx);
    std::ifstream in(journal);
    std::string line, rated;
    while (std::getline(in, line))
        if (line.find("rateURLEx") != std::string::npos)
            rated = line;
    EXPECT_NE(rated.find("flag=1"), std::string::npos) << rated;
    EXPECT_NE(rated.find("host=\"rated.example\""), std::string::npos) << rated;
    EXPECT_NE(rated.find("agent=\"Agent/1.0\""), std::string::npos) << rated;
    in.close();
    fs::remove(journal);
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
