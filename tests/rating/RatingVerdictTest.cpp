// The verdict of a successful rating under the policy of a snapshot.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/UrlFilterConfig.h"
#include "direct/UrlServerLookup.h"
#include "verdict/RatingVerdict.h"

namespace {

constexpr char kSource[] = "RatingVerdictTest";

// Levels 0 to 3 map to 1 << level; from 4 up the result is 1, the same bit as level 0.
TEST(LevelToBit, MapsLevelsAndFallsBackToBitOne)
{
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0, 1}, {1, 2}, {2, 4}, {3, 8}, {4, 1}, {5, 1}, {0xFFFFFFFFu, 1}};
    for (const auto &[level, bit] : cases)
        EXPECT_EQ(LevelToBit(level), bit) << "level " << level;
}

// A hit means that bit & mask is not zero, after a mask of 16 or more has been replaced by 6. Bit
// 2 with mask 16 therefore hits (2 & 6 = 2), while bit 8 misses even with all mask bits set (8 & 6
// = 0).
TEST(MatchUserDefinedLevel, MasksOf16OrMoreActAs6)
{
    struct Case {
        uint32_t bit, mask;
        bool hit;
    };
    const std::vector<Case> cases = {
        {8, 6, false},           {4, 6, true},           {2, 6, true},  {1, 6, false},
        {1, 15, true},           {8, 0, false},          {2, 16, true}, {1, 16, false},
        {8, 0xFFFFFFFFu, false}, {4, 0x80000000u, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchUserDefinedLevel(c.bit, c.mask, kSource), c.hit)
            << "bit " << c.bit << " mask " << c.mask;
}

// The byte is handled as signed, so 0x80 and above are negative and share the code "FF". 0x7F is
// the last value that keeps its own two digits.
TEST(CategoryByteToCode, UpperHexAndFFFromTheSignBitUp)
{
    const std::vector<std::pair<uint8_t, const char *>> cases = {
        {0x00, "00"}, {0x05, "05"}, {0x4A, "4A"}, {0x7F, "7F"},
        {0x80, "FF"}, {0x90, "FF"}, {0xFE, "FF"}, {0xFF, "FF"}};
    for (const auto &[byte, code] : cases)
        EXPECT_EQ(CategoryByteToCode(static_cast<int8_t>(byte)), code) << int(byte);
}

// ---- CheckRating ------------------------------------------------------------

struct VerdictCase {
    const char *name;
    // Applied on top of BasePolicy, so a row names just the settings in which it differs.
    std::function<void(ZypeURLFilterConfig &)> policy;
    RatingVerdictInput rating;
    uint32_t verdict;
    uint32_t reason;
    // The expected final category code; an empty text means that none is reported.
    const char *code;
    // The default lets a row leave the list out. One row replaces it, to put "FF" on the list.
    const char *blockList = "4A";
};

// The defaults describe a rating that passes the level and score checks: level 3 is bit 8, which
// mask 6 does not cover, and score 81 lies above the threshold of 50. A count of 0xFFFFFFFF means
// the number of categories given; another value lets the count disagree with the list, such as 0
// or 200.
RatingVerdictInput Rating(std::vector<uint8_t> categories, uint32_t level = 3, uint8_t score = 81,
                          bool pharming = false, uint32_t count = 0xFFFFFFFFu)
{
    RatingVerdictInput in;
    in.bPharming = pharming;
    in.dwCategoryCount = count != 0xFFFFFFFFu ? count : static_cast<uint32_t>(categories.size());
    // Stops at four entries, the number of categories the verdict reads.
    for (size_t i = 0; i < categories.size() && i < 4; ++i)
        in.ai8Categories[i] = static_cast<int8_t>(categories[i]);
    in.dwCredLevel = level;
    in.ui8CredScore = score;
    return in;
}

// Everything off; lists "4A" (blocked) and "27" (phishing); score threshold 50.
ZypeURLFilterConfig BasePolicy()
{
    ZypeURLFilterConfig cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.dwCredScrThreshold = 50;
    // Mask 6 is 2 | 4, the bits of levels 1 and 2. Levels 0 and 3 are no hit under it.
    cfg.dwUserDefinedCredLevel = 6;
    return cfg;
}

void Pharm(ZypeURLFilterConfig &c) { c.dwEnablePharm = 1; }
void Cred(ZypeURLFilterConfig &c) { c.dwEnableCredibilityChk = 1; }
// Turns on the level check as well, so a row that is about the score needs a level outside the
// mask, or the level decides first.
void Score(ZypeURLFilterConfig &c)
{
    c.dwEnableCredibilityChk = 1;
    c.dwUseCredScore = 1;
}
void Cats(ZypeURLFilterConfig &c) { c.dwEnableCategoryChk = 1; }
void Phish(ZypeURLFilterConfig &c) { c.dwEnablePhishChk = 1; }

// Joins several policy changes into one, applied from left to right. The functions are captured by
// copy because the result outlives this call. With no arguments the fold is empty and the policy
// stays as it is.
template <typename... F>
std::function<void(ZypeURLFilterConfig &)> With(F... f)
{
    return [=](ZypeURLFilterConfig &c) { (f(c), ...); };
}

// The rows follow the order of the checks: pharming, level, score, then categories. Expected
// reasons are 2 for pharming, 16 for the level, 32 for the score, 4 for a blocked category and 8
// for phishing. A non-block switch keeps the reason but leaves the verdict at 0, and in some rows
// a later check then still blocks.
const std::vector<VerdictCase> &VerdictCases()
{
    static const std::vector<VerdictCase> cases = {
        // Pharming.
        {"pharming blocks", With(Pharm), Rating({0x4A}, 3, 81, true), 1, 2, "DS"},
        {"pharming flag ignored when the check is off", With(Cats), Rating({0x10}, 3, 81, true), 0,
         0, ""},
        {"pharming non-block marks only", With(Pharm, [](auto &c) { c.dwPharmingNonBlock = 1; }),
         Rating({0x10}, 3, 81, true), 0, 2, ""},
        {"pharming non-block then level hit keeps DS",
         With(Pharm, Cred, [](auto &c) { c.dwPharmingNonBlock = 1; }), Rating({0x10}, 1, 81, true),
         1, 16, "DS"},
        // Credibility level.
        {"level 1 with mask 6 blocks", With(Cred), Rating({0x10}, 1), 1, 16, "10"},
        {"level 3 with mask 6 is no hit", With(Cred), Rating({0x10}, 3), 0, 0, ""},
        {"level 5 counts as level 0", With(Cred, [](auto &c) { c.dwUserDefinedCredLevel = 1; }),
         Rating({0x10}, 5), 1, 16, "10"},
        {"mask 16 acts as 6", With(Cred, [](auto &c) { c.dwUserDefinedCredLevel = 16; }),
         Rating({0x10}, 2), 1, 16, "10"},
        {"level non-block without category match",
         With(Cred, Cats, [](auto &c) { c.dwCredibilityNonBlock = 1; }), Rating({0x10}, 1), 0, 16,
         ""},
        {"level non-block with notify all reports the first category",
         With(Cred,
              [](auto &c) {
                  // Level 1 is bit 2 and hits mask 6, so the reason is 16 while the verdict stays
                  // 0. Notify-all then fills the code from the first category, 0x10, as "10"; the
                  // row above shows it empty without that switch.
                  c.dwCredibilityNonBlock = 1;
                  c.dwNotifyAll = 1;
              }),
         Rating({0x10}, 1), 0, 16, "10"},
        {"level non-block skips the score",
         With(Score, [](auto &c) { c.dwCredibilityNonBlock = 1; }), Rating({0x10}, 1, 10), 0, 16,
         ""},
        // Credibility score (threshold 50).
        {"score 50 blocks", With(Score), Rating({0x10}, 3, 50), 1, 32, "10"},
        {"score 51 passes", With(Score), Rating({0x10}, 3, 51), 0, 0, ""},
        {"score 0 is ignored", With(Score), Rating({0x10}, 3, 0), 0, 0, ""},
        {"score 100 is ignored", With(Score), Rating({0x10}, 3, 100), 0, 0, ""},
        {"score without its switch is not compared", With(Cred), Rating({0x10}, 3, 10), 0, 0, ""},
        {"score hit with n 0 gives 5A", With(Score), Rating({}, 3, 20), 1, 32, "5A"},
        {"score non-block then category decides",
         With(Score, Cats, [](auto &c) { c.dwCredibilityNonBlock = 1; }), Rating({0x4A}, 3, 20), 1,
         4, "4A"},
        // Categories.
        {"blocked category", With(Cats), Rating({0x10, 0x4A}), 1, 4, "4A"},
        {"phishing decides on the first category", With(Cats, Phish), Rating({0x27, 0x4A}), 1, 8,
         "27"},
        {"phishing non-block decides too",
         With(Cats, Phish, [](auto &c) { c.dwPhishNonBlock = 1; }), Rating({0x27, 0x4A}), 0, 8, ""},
        {"category check wins over phishing on one code", With(Cats, Phish),
         Rating({0x4A}, 3, 81, false), 1, 4, "4A"},
        {"category non-block clears the code",
         With(Cats, [](auto &c) { c.dwCategoryNonBlock = 1; }), Rating({0x4A}), 0, 4, ""},
        {"category non-block with notify all keeps it",
         With(Cats,
              [](auto &c) {
                  // The match gives reason 4 without blocking. Notify-all keeps "4A", where the
                  // previous row ends with an empty code.
                  c.dwCategoryNonBlock = 1;
                  c.dwNotifyAll = 1;
              }),
         Rating({0x4A}), 0, 4, "4A"},
        {"category checks off examine nothing", With(Pharm), Rating({0x4A}), 0, 0, ""},
        {"n 0 ignores the categories", With(Cats), Rating({0x4A}, 3, 81, false, 0), 0, 0, ""},
        {"at most four categories are read", With(Cats), Rating({1, 2, 3, 4}, 3, 81, false, 200), 0,
         0, ""},
        {"fourth category still matches", With(Cats), Rating({1, 2, 3, 0x4A}), 1, 4, "4A"},
        {"bytes from 0x80 match FF", With(Cats), Rating({0x90}), 1, 4, "FF", "4A,FF"},
        {"first byte 0x90 with notify all gives FF", With([](auto &c) { c.dwNotifyAll = 1; }),
         Rating({0x90}), 0, 0, "FF"},
        // The final code.
        {"first byte 0xFF with notify all gives 5A", With([](auto &c) { c.dwNotifyAll = 1; }),
         Rating({0xFF}), 0, 0, "5A"},
        {"first byte 0x00 with notify all gives 5A", With([](auto &c) { c.dwNotifyAll = 1; }),
         Rating({0x00, 0x4A}), 0, 0, "5A"},
        {"passing URL carries no code", With(), Rating({0x4A}), 0, 0, ""},
    };
    // The last rows separate the byte from its code. 0x90 and 0xFF both convert to "FF", yet with
    // notify-all 0x90 reports "FF" while 0xFF, like 0x00, reports "5A".
    return cases;
}

TEST(CheckRating, VerdictTable)
{
    // Shares "4A" with the default block list, so one row can show that the category check wins
    // when both lists hold the code. For 0x27 followed by 0x4A, phishing decides, because
    // categories are taken in order.
    const std::string phishing = "27,4A";
    for (const VerdictCase &c : VerdictCases()) {
        SCOPED_TRACE(c.name);
        ZypeURLFilterConfig cfg = BasePolicy();
        c.policy(cfg);
        const std::string blockList = c.blockList;
        const RatingPolicy policy{cfg, blockList, phishing};
        UrlVerdict out;
        // A passing row expects 0 in both fields, so they are set to 0 before the call.
        out.dwVerdict = 0;
        out.dwReason = 0;
        CheckRating(c.rating, policy, out, kSource);
        EXPECT_EQ(out.dwVerdict, c.verdict);
        EXPECT_EQ(out.dwReason, c.reason);
        EXPECT_EQ(out.strCategoryCode, c.code);
    }
}

// No check is switched on in this policy: level, score and address must reach the verdict even
// when nothing is judged.
TEST(CheckRating, CopiesLevelScoreAndRealIP)
{
    ZypeURLFilterConfig cfg = BasePolicy();
    const std::string none;
    const RatingPolicy policy{cfg, none, none};

    RatingVerdictInput in = Rating({0x10}, 2, 64);
    in.pcszRealIP = "192.0.2.7";
    UrlVerdict out;
    CheckRating(in, policy, out, kSource);
    // Level 2 is kept as given and also stored as its bit, 1 << 2 = 4.
    EXPECT_EQ(out.dwCredLevel, 2u);
    EXPECT_EQ(out.dwCredLevelBit, 4u);
    EXPECT_EQ(out.dwCredScore, 64u);
    EXPECT_EQ(out.strRealIP, "192.0.2.7");

    // The same output object is used again, so a null address has to replace the earlier one with
    // an empty text. Level 7 is out of range and falls back to bit 1.
    in.pcszRealIP = nullptr;
    in.dwCredLevel = 7;
    CheckRating(in, policy, out, kSource);
    EXPECT_EQ(out.dwCredLevelBit, 1u);
    EXPECT_EQ(out.strRealIP, "");
}

// The direct rating reads its record at the library's offsets.
TEST(CheckRating, DirectRecordFieldsReachTheVerdict)
{
    CUrlFilterConfig config;
    config.m_cfg = BasePolicy();
    // Pharming is checked from the start but the first record does not carry its flag, so the
    // blocked second category decides with reason 4.
    config.m_cfg.dwEnablePharm = 1;
    config.m_cfg.dwEnableCategoryChk = 1;
    config.m_strBlockCategories = "4A";

    ZY_UF_RATING_RESULT result;
    std::memset(&result, 0, sizeof result);
    result.dwFlags = 4; // source byte, no pharming
    result.dwCategoryCount = 2;
    result.ai8Categories[0] = 0x10;
    result.ai8Categories[1] = 0x4A;
    // The credibility check is off, so level 1 and score 33 are copied but not judged; with it on,
    // level 1 would hit mask 6 before the categories were reached.
    result.dwCredLevel = 1;
    result.ui8CredScore = 33;
    result.pcszRealIP = "198.51.100.1";

    CUrlServerLookup lookup;
    lookup.CheckRating(result, &config);
    EXPECT_EQ(lookup.m_verdict.dwVerdict, 1u);
    EXPECT_EQ(lookup.m_verdict.dwReason, 4u);
    EXPECT_EQ(lookup.m_verdict.strCategoryCode, "4A");
    EXPECT_EQ(lookup.m_verdict.dwCredLevel, 1u);
    EXPECT_EQ(lookup.m_verdict.dwCredLevelBit, 2u);
    EXPECT_EQ(lookup.m_verdict.dwCredScore, 33u);
    EXPECT_EQ(lookup.m_verdict.strRealIP, "198.51.100.1");

    // A fresh object, so no part of the first verdict can satisfy the checks below.
    CUrlServerLookup pharmed;
    // Just the pharming bit is added. The categories still hold 0x4A, but pharming is checked
    // earlier and blocks with reason 2 and the code "DS".
    result.dwFlags = 4 | ZY_UF_RATING_PHARMING;
    pharmed.CheckRating(result, &config);
    EXPECT_EQ(pharmed.m_verdict.dwReason, 2u);
    EXPECT_EQ(pharmed.m_verdict.strCategoryCode, "DS");
}

} // namespace
