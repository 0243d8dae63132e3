// The snapshot's indexed group lookups and blocked-category tables against the
// plain searches they replace, on generated configurations: the first group
// (blocked, phishing, others; ascending ids) whose text contains a code, the
// first group value text containing an id, the blocked-category texts with
// each code once, and the verdict's comparison of a category code with the
// items of those texts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "GroupLookupReference.h"
#include "verdict/CategoryByteSet.h"
#include "verdict/RatingVerdict.h"

namespace {

using namespace GroupLookupReference;

// ---- Generated configurations ------------------------------------------------

// Pieces chosen to collide: codes that are substrings of each other, pseudo
// codes, quotes and commas, lower case, the two category byte forms.
const char *const kPieces[] = {"4A", "4B", "A4", "5C",        "L1", "WR", "FF", "7F", "00", "4",
                               "a4", "\"", ",",  "\"4A,4B\"", "",   "ER", "1",  "0A", "WR2"};
// "1" lies inside "01" and "10", and "a1" differs from "A1" only in case, so a loose or case-blind
// comparison picks another group.
const char *const kIds[] = {"01", "02", "03", "0A", "a1", "A1", "1", "", "L1", "10", "P4", "ff"};

// Draws everything from one seeded engine, so the order of the calls decides the result: an extra
// draw anywhere changes all that follows. The distribution's algorithm is left to the standard
// library, so a seed may give another configuration on another platform.
class Generator {
public:
    explicit Generator(uint32_t seed) : m_random(seed) {}

    template <size_t N>
    std::string Pick(const char *const (&from)[N])
    {
        return from[Below(N)];
    }
    // The bounds of the distribution are inclusive, hence n - 1; n must be at least 1, as 0 would
    // wrap to the largest size_t.
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

    std::string List(size_t maxItems, bool ids)
    {
        std::string text;
        // The + 1 makes maxItems itself possible: List(4, ...) gives 0 to 4 items. An empty text
        // comes from no items or from a single empty piece.
        const size_t items = Below(maxItems + 1);
        for (size_t i = 0; i < items; ++i) {
            if (i != 0)
                text += ',';
            text += ids ? Pick(kIds) : Pick(kPieces);
        }
        return text;
    }

    CHostConfiguration Configuration()
    {
        CHostConfiguration c;
        Copy(c.m_main.szBlockCategoryGroups, List(4, true));
        Copy(c.m_main.szBlockPhishCategoryGrps, List(4, true));
        // Gives 0 to 11 groups. Ids are drawn with repetition, so the same id can occur twice in
        // one configuration, and the loaded maps have to cope with that. Braced initialisers are
        // evaluated left to right, which keeps the order of the draws fixed.
        for (size_t i = Below(12); i > 0; --i)
            c.m_vecGroups.push_back({Pick(kIds), "group " + std::to_string(i), List(6, false)});
        // Counts down, so the values arrive in descending order, for example 30, 20, 10, and are
        // never equal.
        for (size_t i = Below(6); i > 0; --i)
            c.m_vecGroupValues.push_back({static_cast<uint32_t>(i * 10), List(3, true)});
        return c;
    }

private:
    template <size_t N>
    static void Copy(char (&field)[N], const std::string &text)
    {
        // Clearing first and copying at most N - 1 bytes keeps the field terminated; a longer list
        // is cut, possibly in the middle of an item.
        std::memset(field, 0, N);
        std::memcpy(field, text.data(), std::min(text.size(), N - 1));
    }

    std::mt19937 m_random;
};

// Every key of up to two bytes over the pieces' characters, and some longer ones.
std::vector<std::string> Keys()
{
    const std::string chars = "0145ABCEFLRW7af\",2";
    std::vector<std::string> keys{"", "4A,", "\"4A", "WR2", "4A,4B"};
    for (char a : chars) {
        keys.emplace_back(1, a);
        // The braces make a string of the two characters; parentheses would take the first as a
        // repeat count. The 18 characters give 324 pairs, and 347 keys in all with the single ones
        // and the five fixed ones.
        for (char b : chars)
            keys.push_back(std::string{a, b});
    }
    return keys;
}

TEST(GroupLookup, IndexedLookupsAnswerAsThePlainSearches)
{
    const std::vector<std::string> keys = Keys();
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // A new generator for each seed, so the seed in the trace is enough to rebuild a failing
        // configuration without running the ones before it.
        Generator generator(seed);
        CEmbeddedHost host;
        host.SetConfiguration(generator.Configuration());
        const std::unique_ptr<CUrlFilterConfig> config = LoadFrom(host);

        EXPECT_EQ(config->GetBlockCategories(), ReferenceCollect(config->m_mapBlockGroups));
        EXPECT_EQ(config->GetBlockPhishCategories(), ReferenceCollect(config->m_mapPhishGroups));
        for (const std::string &key : keys) {
            const CUrlCategoryGroup *expected = ReferenceGroup(*config, key);
            // Fresh for each key, so a group left from an earlier hit cannot pass for the answer
            // to this one.
            CUrlCategoryGroup found;
            ASSERT_EQ(config->FindCategoryGroup(key, found), expected != nullptr) << key;
            if (expected != nullptr) {
                EXPECT_EQ(found.m_strId, expected->m_strId) << key;
                EXPECT_EQ(found.m_strName, expected->m_strName) << key;
            }
            // Checked for each key whether or not a group was found, so misses are compared too.
            EXPECT_EQ(config->GetGroupValue(key), ReferenceGroupValue(*config, key)) << key;
        }

        const CCategoryByteSet *block = config->GetBlockCategoryBytes();
        const CCategoryByteSet *phish = config->GetBlockPhishCategoryBytes();
        // The loop below dereferences both tables, so a missing one has to end the test here.
        ASSERT_NE(block, nullptr);
        ASSERT_NE(phish, nullptr);
        // The counter is an int because an int8_t can never reach 128 and the loop would not end.
        // All 256 byte values are tried, the negative ones included.
        for (int value = -128; value < 128; ++value) {
            const auto category = static_cast<int8_t>(value);
            EXPECT_EQ(block->Holds(category),
                      ReferenceHolds(config->GetBlockCategories(), category))
                << value;
            EXPECT_EQ(phish->Holds(category),
                      ReferenceHolds(config->GetBlockPhishCategories(), category))
                << value;
        }
    }
}

// The verdict with the snapshot's tables and with the texts split per call.
TEST(GroupLookup, VerdictWithTheSnapshotTablesEqualsTheVerdictFromTheTexts)
{
    // One generator serves all rounds, so round 50 depends on the draws of rounds 0 to 49 and
    // cannot be repeated alone.
    Generator generator(77);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CEmbeddedHost host;
        CHostConfiguration c = generator.Configuration();
        c.m_main.dwEnableCategoryChk = static_cast<uint32_t>(generator.Below(2));
        c.m_main.dwEnablePhishChk = static_cast<uint32_t>(generator.Below(2));
        c.m_main.dwCategoryNonBlock = static_cast<uint32_t>(generator.Below(2));
        c.m_main.dwNotifyAll = static_cast<uint32_t>(generator.Below(2));
        host.SetConfiguration(c);
        const std::unique_ptr<CUrlFilterConfig> config = LoadFrom(host);

        RatingVerdictInput rating;
        rating.dwCategoryCount = static_cast<uint32_t>(generator.Below(5));
        // Fills the whole array whatever dwCategoryCount says. Draws above 127 become negative
        // categories, for example 200 becomes -56.
        for (int8_t &category : rating.ai8Categories)
            category = static_cast<int8_t>(generator.Below(256));
        const RatingPolicy indexed{
            config->m_cfg, config->GetBlockCategories(), config->GetBlockPhishCategories(),
            config->GetBlockCategoryBytes(), config->GetBlockPhishCategoryBytes()};
        // Leaves out the two tables, which is the only difference from the policy above; any
        // difference between the verdicts therefore comes from the tables.
        const RatingPolicy split{config->m_cfg, config->GetBlockCategories(),
                                 config->GetBlockPhishCategories()};
        UrlVerdict a;
        UrlVerdict b;
        CheckRating(rating, indexed, a, "GroupLookup");
        CheckRating(rating, split, b, "GroupLookup");
        EXPECT_EQ(a.dwVerdict, b.dwVerdict);
        EXPECT_EQ(a.dwReason, b.dwReason);
        EXPECT_EQ(a.strCategoryCode, b.strCategoryCode);
    }
}

} // namespace
