// Rating through the platform: what the rate command carries, how its status
// and result become the verdict, and which ratings the context keeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "PlatformFixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

ZYUFE_RATE_RESULT RateResult(uint8_t score, uint32_t level, std::vector<int8_t> categories,
                             uint32_t count = 0xFFFFFFFF)
{
    // Zeroed first, so a source, flag or address that a test leaves alone is 0; source 0 is the
    // one logged as the local DB.
    ZYUFE_RATE_RESULT r{};
    r.ui8GixScore = score;
    r.eCredibility.eLevel = level;
    // Stops at index 3, the last category the tests use, however long the list is.
    for (size_t i = 0; i < categories.size() && i < 4; ++i)
        r.ai8Categories[i] = categories[i];
    // The default 0xFFFFFFFF means "as many as the list holds". An explicit count may contradict
    // the list, such as 200 with four categories.
    r.ui32CategoryNo = count != 0xFFFFFFFF ? count : static_cast<uint32_t>(categories.size());
    return r;
}

struct PlatformRating : PlatformFixture {
    // Status and result are set independently, so a failing status can still come with a filled
    // result; the safe-URL cases depend on that.
    void SetRate(uint32_t status, const ZYUFE_RATE_RESULT &result)
    {
        platform.SetStatus(CPlatformStandIn::kCmdRate, status);
        platform.SetRateResult(&result, sizeof result);
    }
};

TEST_F(PlatformRating, NothingBlockedByCategoryPassesUnratedWithoutPlatformCall)
{
    // Emptied before Init, so the context created below needs no reload to see it.
    host.Main().szBlockCategoryGroups[0] = '\0';
    ASSERT_EQ(Init(), ZYPE_OK);
    ZypxContext ctx = Create();
    ASSERT_NE(ctx, ZYPX_INVALID_CONTEXT);
    platform.ClearRecords();
    ZypeScanOutput *out = nullptr;
    ASSERT_EQ(ScanUrl(ctx, "http://rated.example/", out), ZYPE_OK);
    const auto &r = UrlRecord(out);
    EXPECT_EQ(r.dwVerdict, 0u);
    EXPECT_EQ(r.dwReason, 0u);
    // The record carries a level and a score although no platform call was made and the context
    // holds no valid rating, so these two fields alone don't prove that a rating took place.
    EXPECT_EQ(r.dwCredLevel, 3u);
    EXPECT_EQ(r.dwCredScore, 81u);
    EXPECT_THAT(Journal(), IsEmpty());
    // The URL isn't stored either, unlike after a failed rating, where the context keeps the URL
    // but marks the rating invalid.
    EXPECT_TRUE(Pavo(ctx).m_strUrl.empty());
    EXPECT_EQ(Pavo(ctx).m_bRatingValid, 0u);
}

// One row of the verdict table: the platform's answer, the change to the base configuration, and
// what the record, the context and the log must then show.
struct RatingCase {
    const char *name;
    // When set, the scan ends at the interface query, so the row's status and result never reach
    // the engine.
    bool bNoInterface;
    uint32_t dwStatus;
    ZYUFE_RATE_RESULT result;
    std::function<void(ZypeURLFilterConfig &)> configure;
    uint32_t dwVerdict;
    uint32_t dwReason;
    const char *szCode;
    // Whether the context's rating is marked valid. The "Url Filter results:" dump is expected
    // exactly when it is.
    bool bKept;
    const char *szLogLine; // a line the rating writes (source PavoZyufe)
};

TEST_F(PlatformRating, StatusAndResultDecideTheVerdict)
{
    // The mask has one bit per level: 1 << 0 = 1 takes in level 0, while 4 = 1 << 2 doesn't. With
    // no interface the level and the score are both 0, so mask 1 blocks and mask 4 passes, even
    // though 0 is below the threshold of 60.
    auto credScore = [](uint32_t levelMask) {
        return [levelMask](ZypeURLFilterConfig &m) {
            m.dwEnableCredibilityChk = 1;
            m.dwUseCredScore = 1;
            m.dwCredScrThreshold = 60;
            m.dwUserDefinedCredLevel = levelMask;
        };
    };
    auto errMode = [](ZypeURLFilterConfig &m) { m.dwErrMode = 1; };
    auto none = [](ZypeURLFilterConfig &) {};
    // 0xE00E0003 and 0xC0000001 count as failures, 0x80000001 and 0x20000000 as successes. A
    // failure gets code "ER" and blocks only with error mode 1. The exception is 0xE00E0003 with a
    // score of 81: it passes with reason 1 and is kept, even though 4A is a blocked category,
    // while a score of 80 is an ordinary failure.
    const RatingCase cases[] = {
        {"no interface, score 0 out of range",
         true,
         0,
         {},
         credScore(4),
         0,
         0,
         "",
         true,
         "Rating Succeed, Rated in Local DB"},
        {"no interface, level 0 in the mask",
         true,
         0,
         {},
         credScore(1),
         1,
         16,
         "ER",
         true,
         "Rating Succeed, Rated in Local DB"},
        {"safe-URL status with score 81", false, 0xE00E0003, RateResult(81, 3, {0x4A}), errMode, 0,
         1, "", true, "special error handling for safe URLs. err=-535953405, score=81"},
        {"safe-URL status with score 80", false, 0xE00E0003, RateResult(80, 3, {0x4A}), errMode, 1,
         0, "ER", false,
         "Rating Failed (ErrCode=-535953405 (0xE00E0003), Url=\"http://rated.example/x\", "
         "ErrMode=1, EnableProxy=0, Proxy=\"\")"},
        {"failure passes with error mode 0", false, 0xC0000001, RateResult(0, 0, {}), none, 0, 0,
         "ER", false,
         "Rating Failed (ErrCode=-1073741823 (0xC0000001), Url=\"http://rated.example/x\", "
         "ErrMode=0, EnableProxy=0, Proxy=\"\")"},
        {"top bit alone is a success", false, 0x80000001, RateResult(90, 2, {0x10, 0x4A}), none, 1,
         4, "4A", true, "Checking finished, Result (BLOCK) Type (0x4)"},
        {"remote source", false, 0x20000000,
         [] {
             auto r = RateResult(90, 2, {0x10});
             r.eRatingSrc = 2;
             return r;
         }(),
         none, 0, 0, "", true, "Rating Succeed, Rated in Remote Server's DB"},
        {"at most four categories are read", false, 0,
         RateResult(90, 2, {0x10, 0x11, 0x12, 0x13}, 200), none, 0, 0, "", true,
         "Checking finished, Result (PASS) Type (0)"},
    };
    ASSERT_EQ(Init(), ZYPE_OK);
    // Copied once, so each row starts from the same settings and nothing a previous row configured
    // leaks into it.
    const ZypeURLFilterConfig base = host.Main();
    for (const RatingCase &c : cases) {
        SCOPED_TRACE(c.name);
        host.UpdateMain([&](ZypeURLFilterConfig &m) {
            m = base;
            c.configure(m);
        });
        platform.SetNoInterface(c.bNoInterface);
        SetRate(c.dwStatus, c.result);
        // A new capture for each row, opened before the context is created; the count of result
        // dumps below would otherwise include earlier rows.
        CLogCapture log;
        ASSERT_TRUE(log.IsReady()) << log.Error();
        // Reload 1 is what makes the row's configuration take effect; with 0 the change made
        // through UpdateMain might not be seen.
        ZypxContext ctx = Create(kContentSubType, 1);
        ASSERT_NE(ctx, ZYPX_INVALID_CONTEXT);
        platform.ClearRecords();
        ZypeScanOutput *out = nullptr;
        ASSERT_EQ(ScanUrl(ctx, "http://rated.example/x", out), ZYPE_OK);
        const auto &r = UrlRecord(out);
        EXPECT_EQ(r.dwVerdict, c.dwVerdict);
        EXPECT_EQ(r.dwReason, c.dwReason);
        EXPECT_STREQ(r.szCategoryCode, c.szCode);
        EXPECT_EQ(Pavo(ctx).m_bRatingValid, c.bKept ? 1u : 0u);
        // Stored for failed ratings too, so a filled URL doesn't mean that the rating beside it is
        // valid.
        EXPECT_EQ(Pavo(ctx).m_strUrl, "http://rated.example/x");
        EXPECT_EQ(log.Count("Url Filter results:"), c.bKept ? 1u : 0u);
        const auto lines = log.MessagesFrom("PavoZyufe");
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.szLogLine), lines.end()) << c.szLogLine;
        if (c.bNoInterface) {
            // Number 0 stands for no interface: the query is recorded, but there is nothing to
            // call or release.
            EXPECT_THAT(Journal(), ElementsAre("query#0"));
        } else {
            EXPECT_THAT(Journal(), ElementsAre("query#1", "call#1 RATE", "release#1"));
        }
        EXPECT_EQ(Free(ctx), ZYPE_OK);
    }
    // Checked after the last row, so an interface left open by any of them shows up here.
    EXPECT_EQ(platform.OpenInterfaces(), 0u);
    EXPECT_THAT(platform.Faults(), IsEmpty());
}

// One URL with the settings that shape its rate request, and the fields expected in that request.
struct RequestCase {
    const char *szUrl;
    uint32_t dwEnablePharm;
    uint32_t dwEnableDnoDns;
    uint32_t dwRequestFlag;
    const char *szDomain;
    const char *szPath;
    uint16_t ui16Port;
    uint32_t dwHttps;
    // Null and "" differ: "" expects a pointer to an empty string, as for a host name with the
    // pharming check on and dwEnableDnoDns 0.
    const char *szIP;       // null: no address pointer
    const char *szResolved; // m_strResolvedIP after the rating
};

TEST_F(PlatformRating, RequestCarriesTheUrlPartsAndTheAddressOnlyForThePharmingCheck)
{
    // The port comes from the scheme when the URL names none, and is cut to 16 bits otherwise:
    // 70000 - 65536 = 4464. The host keeps its letter case. The last row shows that dwEnableDnoDns
    // without dwEnablePharm sends no address.
    const RequestCase cases[] = {
        {"http://rated.example/a/b?q=1", 0, 0, 0, "rated.example", "/a/b?q=1", 80, 0, nullptr, ""},
        {"https://Rated.Example/", 1, 0, 1, "Rated.Example", "/", 443, 1, "", ""},
        {"http://127.0.0.1:8080/p", 1, 1, 2, "127.0.0.1", "/p", 8080, 0, "127.0.0.1", "127.0.0.1"},
        {"http://127.0.0.1:70000/", 0, 1, 1, "127.0.0.1", "/", 70000 & 0xFFFF, 0, nullptr, ""},
    };
    ASSERT_EQ(Init(), ZYPE_OK);
    const ZypeURLFilterConfig base = host.Main();
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.szUrl);
        host.UpdateMain([&](ZypeURLFilterConfig &m) {
            m = base;
            m.dwEnablePharm = c.dwEnablePharm;
            m.dwEnableDnoDns = c.dwEnableDnoDns;
        });
        ZypxContext ctx = Create(kContentSubType, 1);
        platform.ClearRecords();
        ZypeScanOutput *out = nullptr;
        ASSERT_EQ(ScanUrl(ctx, c.szUrl, out, "Agent/2", c.dwRequestFlag), ZYPE_OK);
        const auto calls = platform.Calls(CPlatformStandIn::kCmdRate);
        ASSERT_EQ(calls.size(), 1u);
        const auto &call = calls[0];
        // The offsets below are the layout of this 72-byte input; a field added or moved in the
        // request structure must be followed here.
        EXPECT_EQ(call.dwInputSize, 72u);
        EXPECT_EQ(call.dwOutputCapacity, 64u);
        EXPECT_TRUE(call.bOutput);
        EXPECT_EQ(call.U64At(0), 0u);
        EXPECT_EQ(call.Referenced(8), c.szDomain);
        EXPECT_EQ(call.Referenced(16), c.szPath);
        EXPECT_EQ(call.Referenced(24), "Agent/2");
        // The port fills the low half of the word at 32 and the high half must stay zero: 8080
        // gives 0x00001F90.
        EXPECT_EQ(call.U32At(32) & 0xFFFF, c.ui16Port);
        EXPECT_EQ(call.U32At(32) >> 16, 0u);
        EXPECT_EQ(call.U32At(36), 0u);
        EXPECT_EQ(call.Refers(40), c.szIP != nullptr);
        if (c.szIP != nullptr) {
            EXPECT_EQ(call.Referenced(40), c.szIP);
        }
        // Only a request flag of exactly 1 is passed on as 1; the row with flag 2 expects 0.
        EXPECT_EQ(call.U32At(48), c.dwRequestFlag == 1 ? 1u : 0u);
        EXPECT_EQ(call.U32At(52), 1u);
        EXPECT_EQ(call.U32At(56), c.dwHttps);
        for (size_t offset = 60; offset < 72; offset += 4)
            EXPECT_EQ(call.U32At(offset), 0u) << offset;
        EXPECT_EQ(Pavo(ctx).m_strResolvedIP, c.szResolved);
        EXPECT_EQ(Free(ctx), ZYPE_OK);
    }
}

TEST_F(PlatformRating, KeptRatingIsLoggedWithAtMostFourCategories)
{
    ASSERT_EQ(Init(), ZYPE_OK);
    // 0x90 is negative as an int8_t and is sign-extended when logged in hex, hence ffffff90 below.
    // The count of 9 is logged as it came, but only four categories are listed.
    auto result = RateResult(42, 2, {0x4A, static_cast<int8_t>(0x90), 0x01, 0x02}, 9);
    result.eRatingSrc = 5;
    result.bIsPharmingURL = 0x100; // only the lowest byte counts: not set
    // The reader has to stop at the end of the field, not at a NUL; the log and the record must
    // both show exactly 40 characters.
    std::memset(result.eCredibility.pcszRealIP, '9',
                sizeof result.eCredibility.pcszRealIP); // no NUL
    SetRate(0, result);
    CLogCapture log;
    ASSERT_TRUE(log.IsReady()) << log.Error();
    ZypxContext ctx = Create();
    ZypeScanOutput *out = nullptr;
    ASSERT_EQ(ScanUrl(ctx, "http://rated.example/", out), ZYPE_OK);
    // The result is kept byte for byte: the count of 9 and the flag value 0x100 remain in the
    // context, although the log shows the flag as 0.
    EXPECT_EQ(std::memcmp(&Pavo(ctx).m_rating, &result, sizeof result), 0);
    const std::string ip(40, '9');
    EXPECT_THAT(log.MessagesFrom("PavoZyufeCtx"),
                ElementsAre("Url Filter results:", "  eRatingSrc = 5", "  bIsPharmingURL = 0",
                            "  ui32CategoryNo = 9", "  ai8Categories[0] = 4a",
                            "  ai8Categories[1] = ffffff90", "  ai8Categories[2] = 1",
                            "  ai8Categories[3] = 2", "  eCredibility.eLevel = 2",
                            "  eCredibility.pcszRealIP = " + ip, "  ui8GixScore = 42"));
    EXPECT_TRUE(log.Contains("Rating Succeed, Indicate from local DNS cache"));
    EXPECT_STREQ(UrlRecord(out).szRealIP, ip.c_str());
    EXPECT_EQ(UrlRecord(out).dwVerdict, 1u); // 4A is blocked
}

} // namespace
