// Rating one URL through the stand-in library: the request it receives, the
// outcome of success and failure statuses, and the address argument.
#include <string>
#include <thread>
#include <vector>

#include "RatingFixture.h"
#include "url/UrlString.h"

namespace {

// The stand-in's rating table for these tests.
constexpr char kTable[] = R"(
[Default]
Categories=10
Level=3
Score=81
[Host block.example]
Categories=27,4A
Level=1
Score=20
RealIP=203.0.113.9
Source=4
[Host .suffix.example]
Categories=4A
Source=32
[Host safe310.example]
Status=-310
Score=81
[Host safe308.example]
Status=-308
Score=81
[Host safe311.example]
Status=-311
Score=81
[Host unsafe310.example]
Status=-310
Score=80
[Host fail309.example]
Status=-309
Score=81
[Host zero.example]
Status=0
)";

// A named function, so that EXPECT_PRED2 prints both strings when the part is not found.
bool Has(const std::string &line, const std::string &part)
{
    return line.find(part) != std::string::npos;
}

// Each test starts with the table written and the engine loaded and initialised. Tests then adjust
// m_config, rate through Rate, and read the outcome from three places: the lookup's m_verdict, the
// log, and the journal of calls that reached the library.
class RateUrl : public RatingFixture {
protected:
    void SetUp() override
    {
        RatingFixture::SetUp();
        m_control->Write("", kTable);
        LoadAndInit();
    }

    // Hands the URL over twice, as text in the request and parsed as a CUrlString. The verdict is
    // left in the caller's lookup; the return value only tells whether RateUrl could do its work,
    // 0 or an error such as -14. Everything it builds is local, so several threads may call it as
    // long as nobody changes m_config meanwhile.
    int32_t Rate(CUrlServerLookup &lookup, const std::string &url, const std::string &agent = "",
                 uint32_t flag = 0)
    {
        ZypeUrlRequest request{};
        SetText(request.szUrl, url);
        SetText(request.szUserAgent, agent);
        request.dwRequestFlag = flag;
        CUrlString urlString(url.c_str());
        return lookup.RateUrl(request, urlString, &m_config);
    }
};

TEST_F(RateUrl, OutcomeOfEachStatus)
{
    // Statuses -308, -310 and -311 with score 81 pass with reason 1, even under dwErrMode 1.
    // unsafe310 has score 80 and counts as a failure, just like -309 and 0. A failure gives the
    // code ER, and its verdict follows dwErrMode: fail309 with mode 1 gets verdict 1, zero with
    // mode 0 gets 0.
    const struct {
        const char *url;
        uint32_t errMode;
        uint32_t verdict, reason;
        const char *code;
        // Failed rows show level 3 and score 81 whatever the library answered: unsafe310 has
        // Score=80 in the table but 81 here, so the score of a failed rating does not reach the
        // verdict.
        uint32_t level, score;
        const char *realIP;
    } cases[] = {
        {"http://block.example/x", 0, 1, 4, "4A", 1, 20, "203.0.113.9"},
        {"http://a.b.suffix.example/", 0, 1, 4, "4A", 3, 81, ""},
        {"http://www.other.example/", 0, 0, 0, "", 3, 81, ""},
        {"http://safe310.example/", 1, 0, 1, "", 3, 81, ""},
        {"http://safe308.example/", 1, 0, 1, "", 3, 81, ""},
        {"http://safe311.example/", 1, 0, 1, "", 3, 81, ""},
        {"http://unsafe310.example/", 0, 0, 0, "ER", 3, 81, ""},
        {"http://fail309.example/", 1, 1, 0, "ER", 3, 81, ""},
        {"http://zero.example/", 0, 0, 0, "ER", 3, 81, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        m_config.m_cfg.dwErrMode = c.errMode;
        // Cleared for each case, so that the counts below belong to one rating.
        m_log.Clear();
        CUrlServerLookup lookup;
        // 0 also for a failed rating: the failure shows in the category code and the log, not in
        // the return value.
        ASSERT_EQ(Rate(lookup, c.url), 0);
        EXPECT_EQ(lookup.m_verdict.dwVerdict, c.verdict);
        EXPECT_EQ(lookup.m_verdict.dwReason, c.reason);
        EXPECT_EQ(lookup.m_verdict.strCategoryCode, c.code);
        EXPECT_EQ(lookup.m_verdict.dwCredLevel, c.level);
        EXPECT_EQ(lookup.m_verdict.dwCredScore, c.score);
        EXPECT_EQ(lookup.m_verdict.strRealIP, c.realIP);
        const bool failed = std::string(c.code) == "ER";
        // A case logs the failure line, the line for safe URLs, or neither, but not both, since
        // the rows with code ER have reason 0.
        EXPECT_EQ(m_log.CountContaining("Rating Failed (ErrCode="), failed ? 1u : 0u);
        EXPECT_EQ(m_log.CountContaining("special error handling for safe URLs."),
                  c.reason == 1 ? 1u : 0u);
    }
    // The log still holds the last case of the loop, so this line can be checked in full for
    // zero.example.
    EXPECT_TRUE(m_log.Contains("Rating Failed (ErrCode=0, Url=\"http://zero.example/\", "
                               "ErrMode=0, EnableProxy=1, Proxy=\"proxy.example\")"));
}

TEST_F(RateUrl, SuccessLogsSourceAndVerdict)
{
    // The text about the source follows the table: block.example has Source=4 and is logged as
    // rated in the remote database, the suffix entry has Source=32 and is logged as coming from
    // the local DNS cache. Type (0x4) is the reason 4 of the verdict.
    CUrlServerLookup lookup;
    ASSERT_EQ(Rate(lookup, "http://block.example/"), 0);
    EXPECT_TRUE(m_log.Contains("Rating Succeed, Rated in Remote Server's DB"));
    EXPECT_TRUE(m_log.Contains("Checking finished, Result (BLOCK) Type (0x4)"));
    m_log.Clear();
    CUrlServerLookup other;
    ASSERT_EQ(Rate(other, "http://x.suffix.example/"), 0);
    EXPECT_TRUE(m_log.Contains("Rating Succeed, Indicate from local DNS cache"));
}

TEST_F(RateUrl, RequestFieldsReachTheLibrary)
{
    const std::string longAgent(ZYPE_USER_AGENT_SIZE, 'g'); // fills the field, no NUL
    // The rows show what is changed on the way. Flag 1 arrives as 1, flag 2 as 0. The host keeps
    // its capital letter. https without a port gives 443, "8080x" is read as 8080, and a bare host
    // gets port 80 and the path "/".
    const struct {
        const char *url;
        std::string agent;
        uint32_t flag;
        std::string expected;
    } cases[] = {
        {"https://Shop.example/a?b=1", "Agent/1", 1,
         "flag=1 https=1 host=\"Shop.example\" path=\"/a?b=1\" agent=\"Agent/1\" port=443"},
        {"http://h.example:8080x/p", "", 2,
         "flag=0 https=0 host=\"h.example\" path=\"/p\" agent=\"\" port=8080"},
        {"h.example", longAgent, 0,
         "host=\"h.example\" path=\"/\" agent=\"" + longAgent + "\" port=80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        CUrlServerLookup lookup;
        ASSERT_EQ(Rate(lookup, c.url, c.agent, c.flag), 0);
        EXPECT_PRED2(Has, m_control->LastLine("rateURLEx"), "rateURLEx one=1 ");
        EXPECT_PRED2(Has, m_control->LastLine("rateURLEx"), c.expected);
    }
}

TEST_F(RateUrl, NoBlockedCategoriesRatesNothing)
{
    // With no category to block there is nothing to ask for, so RateUrl leaves the default verdict
    // and never calls the library. The three switches are turned on to show that they do not
    // change this: the journal stays empty and the socket address is not queried.
    m_config.m_strBlockCategories.clear();
    m_config.m_cfg.dwEnablePharm = 1;
    m_config.m_cfg.dwEnableDnoDns = 1;
    m_config.m_cfg.dwEnableCredibilityChk = 1;
    CUrlServerLookup lookup;
    ASSERT_EQ(Rate(lookup, "http://block.example/"), 0);
    EXPECT_EQ(lookup.m_verdict.dwVerdict, 0u);
    EXPECT_EQ(lookup.m_verdict.dwReason, 0u);
    EXPECT_EQ(lookup.m_verdict.strCategoryCode, "");
    EXPECT_EQ(lookup.m_verdict.dwCredLevel, 3u);
    // 8 is 1 << 3, the bit at the position of level 3.
    EXPECT_EQ(lookup.m_verdict.dwCredLevelBit, 8u);
    EXPECT_EQ(lookup.m_verdict.dwCredScore, 81u);
    EXPECT_EQ(lookup.m_verdict.strRealIP, "");
    EXPECT_TRUE(m_control->Journal().empty());
    EXPECT_EQ(m_host.SocketAddressQueries(), 0u);
}

TEST_F(RateUrl, UninitialisedEngineLeavesTheMembersAlone)
{
    // The engine's state is shared by all lookups, so this static call also affects the one
    // created below. The journal is cleared afterwards, so that only the rating could add a line.
    ASSERT_EQ(CUrlServerLookup::UninitRating(), 0);
    m_control->ClearJournal();
    m_log.Clear();
    CUrlServerLookup lookup;
    // Values that no rating in these tests produces, so finding them again shows that RateUrl
    // returned before it touched m_verdict.
    lookup.m_verdict.dwVerdict = 7;
    lookup.m_verdict.strCategoryCode = "XX";
    EXPECT_EQ(Rate(lookup, "http://block.example/"), -14);
    EXPECT_EQ(lookup.m_verdict.dwVerdict, 7u);
    EXPECT_EQ(lookup.m_verdict.strCategoryCode, "XX");
    EXPECT_TRUE(m_log.Contains("zyufe is not initialized."));
    EXPECT_TRUE(m_control->Journal().empty());
}

TEST_F(RateUrl, AddressArgumentFollowsThePharmingSwitches)
{
    constexpr uint16_t kFamilyInet = 2; // AF_INET on both systems
    // Neither host asks the machine's name service: a numeric host resolves to
    // itself, and a label longer than 63 bytes is refused before any query.
    const std::string unresolvable = "http://" + std::string(64, 'x') + ".invalid/";
    // The ip argument has three forms. It is null while pharm is off, whatever dnoDns says; it is
    // an empty string when pharm is on but the host was not resolved; and it is the address when
    // that worked. The socket address is queried only with both switches on, hence one query in
    // the last two rows.
    const struct {
        uint32_t pharm, dnoDns;
        bool socketAnswer;
        const char *url;
        const char *ip;
        uint32_t queries;
    } cases[] = {
        {0, 0, true, "http://127.0.0.1/", "ip=null", 0},
        {0, 1, true, "http://127.0.0.1/", "ip=null", 0},
        {1, 0, true, "http://127.0.0.1/", "ip=\"\"", 0},
        {1, 1, true, "http://127.0.0.1/", "ip=\"127.0.0.1\"", 1},
        {1, 1, false, unresolvable.c_str(), "ip=\"\"", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.url) + " pharm " + std::to_string(c.pharm) + " dno " +
                     std::to_string(c.dnoDns));
        m_config.m_cfg.dwEnablePharm = c.pharm;
        m_config.m_cfg.dwEnableDnoDns = c.dnoDns;
        if (c.socketAnswer)
            m_host.SetSocketAddressFamily(kFamilyInet);
        else
            m_host.SetNoSocketAddress();
        // Resets the query count, so that c.queries is compared with this rating alone.
        m_host.ClearRecords();
        m_log.Clear();
        CUrlServerLookup lookup;
        ASSERT_EQ(Rate(lookup, c.url), 0);
        // The arrow is part of the match, so the ip value has to be complete and the last argument
        // before it.
        EXPECT_PRED2(Has, m_control->LastLine("rateURLEx"), std::string(c.ip) + " ->");
        EXPECT_EQ(m_host.SocketAddressQueries(), c.queries);
        if (c.queries != 0 && c.socketAnswer) {
            EXPECT_TRUE(m_log.Contains("Locally resolved. Host=127.0.0.1 IP=127.0.0.1"));
        }
        if (c.queries != 0 && !c.socketAnswer) {
            EXPECT_EQ(m_log.CountContaining("Local resolve failed (ErrCode="), 1u);
        }
    }
}

TEST_F(RateUrl, ConcurrentRatingsKeepTheirOwnResults)
{
    // fail309.example has verdict 0 here because the fixture's dwErrMode is left as it is; under
    // mode 1 the same host gets verdict 1 in the test of each status.
    const struct {
        const char *url;
        uint32_t verdict;
        const char *code;
    } urls[] = {
        {"http://block.example/", 1, "4A"},
        {"http://www.other.example/", 0, ""},
        {"http://fail309.example/", 0, "ER"},
        {"http://safe310.example/", 0, ""},
    };
    std::vector<std::thread> threads;
    // One counter per thread, so no lock is needed; they are read only after all threads have been
    // joined.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // Shifts the start for each thread: in the first round the four threads rate
                // entries 0, 1, 2, 3, in the next 1, 2, 3, 0. Threads running in step thus have
                // different URLs under way, and a result that slipped into another lookup would
                // show as a mismatch.
                const auto &u = urls[(t + i) % 4];
                CUrlServerLookup lookup;
                if (Rate(lookup, u.url) != 0 || lookup.m_verdict.dwVerdict != u.verdict ||
                    lookup.m_verdict.strCategoryCode != u.code)
                    ++mismatches[t];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
    // 4 threads with 50 ratings each make 200 journal lines, so no call was dropped or sent twice.
    EXPECT_EQ(m_control->Journal().size(), 200u);
}

} // namespace
