// Categories, category groups and group values: sorting, blocked-category
// texts, duplicates, lookups, counts and fixed text fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "verdict/OutputRecord.h"
#include "verdict/UrlOutputBuilder.h"

namespace {

// Keeps the map's own order, so the expected lists also check that ids come in ascending order.
template <typename Map>
std::vector<std::string> Keys(const Map &map)
{
    std::vector<std::string> keys;
    for (const auto &entry : map) {
        keys.push_back(entry.first);
    }
    return keys;
}

using Strings = std::vector<std::string>;

// A group named in szBlockCategoryGroups or holding a pseudo code is blocked; failing that, one
// named in the phishing setting is phishing, and the rest are others. So 02, named in both, is
// blocked only. 06 isn't blocked, as WR2 is a different item from WR. p4 misses P4 because ids are
// upper-cased while the phishing setting is kept as delivered.
TEST(ConfigGroupsTest, GroupsAreSortedIntoBlockedPhishingAndOther)
{
    CEmbeddedHost host;
    Describe(host, R"(
[main]
szBlockCategoryGroups = a1,02
szBlockPhishCategoryGrps = 02,03,p4
[groups]
a1 = alpha Mixed | 4a,4b
02 = In both settings | 5C
03 = Phishing | 6D
P4 = Named in lower case | 7E
05 = Holds a pseudo code | 8F,L1
06 = Other | 9A,WR2
)");
    auto config = LoadFrom(host);

    EXPECT_EQ(Keys(config->m_mapBlockGroups), (Strings{"02", "05", "A1"}));
    EXPECT_EQ(Keys(config->m_mapPhishGroups), (Strings{"03"}));
    EXPECT_EQ(Keys(config->m_mapOtherGroups), (Strings{"06", "P4"}));

    const CUrlCategoryGroup &alpha = config->m_mapBlockGroups.at("A1");
    EXPECT_EQ(alpha.m_strId, "A1");
    EXPECT_EQ(alpha.m_strName, "alpha Mixed");
    EXPECT_EQ(alpha.m_strCategories, "4A,4B");

    // Ascending ids: 02, 05, A1.
    EXPECT_EQ(config->GetBlockCategories(), "5C,8F,L1,4A,4B");
    EXPECT_EQ(config->GetBlockPhishCategories(), "6D");
}

TEST(ConfigGroupsTest, PseudoCodeBlocksAGroupThatNoSettingNames)
{
    CEmbeddedHost host;
    // l1 is recognised because codes are upper-cased before the check for pseudo codes.
    host.AddGroup("09", "Credibility", "4A,l1");
    host.AddGroup("10", "Plain", "4B");
    auto config = LoadFrom(host);
    EXPECT_EQ(Keys(config->m_mapBlockGroups), (Strings{"09"}));
    EXPECT_EQ(config->GetBlockCategories(), "4A,L1");
}

// The group of each credibility level, looked up once per snapshot, is the
// one that FindCategoryGroup gives for the level's code; levels past 3 read
// as level 0.
TEST(ConfigGroupsTest, CredibilityLevelGroupsAreThoseOfTheirCodes)
{
    // The groups with an L code are blocked under either setting, so both runs must give the same
    // answers.
    for (const char *setting : {"", "02"}) {
        CEmbeddedHost host;
        std::strcpy(host.Main().szBlockCategoryGroups, setting);
        host.AddGroup("01", "Low", "4A,L0,L1");
        host.AddGroup("02", "Medium", "L1,L2");
        host.AddGroup("03", "Other", "4B");
        auto config = LoadFrom(host);
        for (const uint32_t level : {0u, 1u, 2u, 3u, 4u, 99u}) {
            // Takes two characters at offset 2 * level: level 2 starts at 4 and gives L2. Levels 4
            // and 99 are kept from indexing past the text and use L0.
            const CUrlCategoryGroup *expected = config->FindCategoryGroup(
                std::string(level < 4 ? "L0L1L2L3" + 2 * level : "L0", 2));
            // Compares addresses: both lookups must end at the same table entry, not at equal
            // copies.
            EXPECT_EQ(config->FindCredLevelGroup(level), expected) << setting << " level " << level;
        }
        // L2 is only in group 02 and L3 in none, so level 3 has no group. L1 is in both 01 and 02,
        // where the lower id wins.
        EXPECT_EQ(config->FindCredLevelGroup(2)->m_strName, "Medium");
        EXPECT_EQ(config->FindCredLevelGroup(3), nullptr);
    }
}

// The output record names the verdict's category and its group from the
// tables; an unknown code is reported as the rating error, a category without
// a group with the no-group code, each with its log line.
TEST(ConfigGroupsTest, OutputRecordNamesTheCategoryAndItsGroup)
{
    CEmbeddedHost host;
    host.AddCategory("4A", "Gambling");
    host.AddCategory("5B", "News");
    host.AddGroup("01", "Blocked", "4A");
    auto config = LoadFrom(host);
    ASSERT_TRUE(TestLog().IsReady()) << TestLog().Error();
    // A missing group logs its line twice for one record. ZZ is replaced by ER before the group is
    // looked up, so the later lines name ER and not ZZ.
    const struct {
        const char *code;
        Strings fields; // code, name, group id, group name
        Strings lines;
    } cases[] = {
        {"4A", {"4A", "Gambling", "01", "Blocked"}, {}},
        {"5B",
         {"5B", "News", "DT", "DT"},
         {"Category group not found for category code: 5B",
          "Category group not found for category code: 5B"}},
        {"ZZ",
         {"ER", "ER", "DT", "DT"},
         {"Unexpected category code: ZZ", "Category group not found for category code: ER",
          "Category group not found for category code: ER"}},
    };
    for (const auto &c : cases) {
        TestLog().Clear();
        UrlVerdict verdict;
        verdict.dwVerdict = 1;
        verdict.strCategoryCode = c.code;
        ZypeScanOutput holder{0, nullptr};
        ASSERT_EQ(BuildUrlOutput("UrlFilterEngine", holder, verdict, *config), ZYPE_OK);
        ASSERT_EQ(holder.size, sizeof(ZypeURLFilterOutput));
        const auto &record = *static_cast<const ZypeURLFilterOutput *>(holder.data);
        EXPECT_EQ((Strings{record.szCategoryCode, record.szCategoryName, record.szCategoryGroupId,
                           record.szCategoryGroupName}),
                  c.fields)
            << c.code;
        EXPECT_EQ(std::string(record.szResultCode), c.fields[0]) << c.code;
        // The caller has to release the record; the reference above points into that memory, so
        // every check on it comes before this.
        FreeOutputRecord(holder.data);
        Strings lines;
        for (const auto &line : TestLog().Lines())
            lines.push_back(line.strMessage);
        EXPECT_EQ(lines, c.lines) << c.code;
    }
}

TEST(ConfigGroupsTest, BlockedCategoryTextsListEachCodeOnceInIdOrder)
{
    CEmbeddedHost host;
    Describe(host, R"(
[main]
szBlockCategoryGroups = 02,01
szBlockPhishCategoryGrps = 04,03
[groups]
02 = Second | 4B,5C
01 = First | 4A,4B
04 = Fourth | 6D,4A
03 = Third | 4B,6D
)");
    auto config = LoadFrom(host);
    // 01 gives 4A,4B and 02 adds only 5C, since 4B is already there; the order 02,01 of the
    // setting doesn't matter.
    EXPECT_EQ(config->GetBlockCategories(), "4A,4B,5C");
    // 03 comes first with 4B,6D, then 04 adds 4A. The codes keep the order in which they are met
    // and aren't sorted, and 4A and 4B appear here although the blocked text has them too.
    EXPECT_EQ(config->GetBlockPhishCategories(), "4B,6D,4A");
}

TEST(ConfigGroupsTest, DuplicatesKeepTheLaterRecord)
{
    CEmbeddedHost host;
    Describe(host, R"(
[main]
szBlockCategoryGroups = 01
szBlockPhishCategoryGrps = 03
[categories]
4A = First
4a = Second
[groups]
01 = Blocked first | 4A
01 = Blocked second | 4B
03 = Phishing first | 5C
03 = Phishing second | 5D
06 = Other first | 6A
06 = Other second | 6B
07 = Not blocked | 7A
07 = Blocked by pseudo code | 7B,L0
)");
    ASSERT_TRUE(TestLog().IsReady()) << TestLog().Error();
    TestLog().Clear();
    auto config = LoadFrom(host);

    EXPECT_EQ(config->m_mapCategories.size(), 1u);
    EXPECT_EQ(config->m_mapCategories.at("4A").m_strName, "Second");
    EXPECT_EQ(config->m_mapBlockGroups.at("01").m_strName, "Blocked second");
    EXPECT_EQ(config->m_mapPhishGroups.at("03").m_strName, "Phishing second");
    EXPECT_EQ(config->m_mapOtherGroups.at("06").m_strName, "Other second");
    // Two records with one id sorted differently: the id is in two tables.
    EXPECT_EQ(config->m_mapOtherGroups.at("07").m_strName, "Not blocked");
    EXPECT_EQ(config->m_mapBlockGroups.at("07").m_strName, "Blocked by pseudo code");

    // Only categories and blocked groups report a duplicate; 03 and 06 are replaced silently, and
    // 07 is no duplicate within either of its tables. Hence two lines in all.
    EXPECT_EQ(TestLog().Count("Category 4A is duplicated, the latter one will be used"), 1u);
    EXPECT_EQ(TestLog().Count("Category group 01 is duplicated, the latter one will be used"), 1u);
    EXPECT_EQ(TestLog().CountContaining("is duplicated"), 2u);
}

// ---- Lookups ----------------------------------------------------------------------

class ConfigLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records are out of id order, and 4B and 7E each belong to two groups, so the lookups
        // have to show which one wins.
        Describe(m_host, R"(
[main]
szBlockCategoryGroups = 01,02
szBlockPhishCategoryGrps = 03
[categories]
4a = Gambling
4B = Games
[groups]
02 = Two | 4B,5C
01 = One | 4A,4B
00 = Zero | 7E,8F
03 = Three | 7E
[groupvalues]
3 = 01,02
7 = 02,03
9 = 10
)");
        m_config = LoadFrom(m_host);
    }

    // Declared before m_config, so it is destroyed after the configuration that was loaded from
    // it.
    CEmbeddedHost m_host;
    std::unique_ptr<CUrlFilterConfig> m_config;
};

// The key was upper-cased on load but the argument isn't, so 4a misses; 4 shows that a prefix
// isn't enough.
TEST_F(ConfigLookupTest, FindCategoryNeedsTheExactUpperCaseCode)
{
    CUrlCategory category;
    ASSERT_TRUE(m_config->FindCategory("4A", category));
    EXPECT_EQ(category.m_strCode, "4A");
    EXPECT_EQ(category.m_strName, "Gambling");
    EXPECT_FALSE(m_config->FindCategory("4a", category));
    EXPECT_FALSE(m_config->FindCategory("4", category));
    EXPECT_FALSE(m_config->FindCategory("", category));
}

TEST_F(ConfigLookupTest, FindCategoryGroupTakesTheFirstTextContainingTheCode)
{
    struct Case {
        const char *pszCode;
        const char *pszGroup; // null: not found
    };
    // 7E gives 03 although 00 has the lower id, as ids are ordered only within a table. Likewise
    // the comma is in 00 too but gives 01 from the blocked table. The empty code is a substring of
    // every text and still must find nothing.
    const Case cases[] = {
        {"4B", "01"},                                // in 01 and 02: ascending ids
        {"5C", "02"}, {"B", "01"},                   // plain substring, one character anywhere
        {"C", "02"},  {",", "01"},     {"7E", "03"}, // the phishing table comes first
        {"8F", "00"}, {"4b", nullptr}, {"ZZ", nullptr}, {"", nullptr},
    };
    for (const Case &c : cases) {
        CUrlCategoryGroup group;
        const bool found = m_config->FindCategoryGroup(c.pszCode, group);
        EXPECT_EQ(found, c.pszGroup != nullptr) << "code '" << c.pszCode << "'";
        if (found && c.pszGroup != nullptr) {
            EXPECT_EQ(group.m_strId, c.pszGroup) << "code '" << c.pszCode << "'";
        }
    }
    CUrlCategoryGroup group;
    ASSERT_TRUE(m_config->FindCategoryGroup("5C", group));
    EXPECT_EQ(group.m_strName, "Two");
    EXPECT_EQ(group.m_strCategories, "4B,5C");
}

TEST_F(ConfigLookupTest, GetGroupValueTakesTheFirstTextContainingTheId)
{
    // 02 is in the texts of both 3 and 7, and the first in the list wins.
    EXPECT_EQ(m_config->GetGroupValue("02"), 3u);
    EXPECT_EQ(m_config->GetGroupValue("03"), 7u);
    EXPECT_EQ(m_config->GetGroupValue("10"), 9u);
    EXPECT_EQ(m_config->GetGroupValue("1"), 3u); // substring of "01,02"
    EXPECT_EQ(m_config->GetGroupValue("04"), 0u);
}

// ---- Counts and fixed texts ---------------------------------------------------------

struct CountCase {
    uint32_t dwCount;
    size_t nUsed;
};

class ConfigCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(ConfigCountTest, NoRecordPastTheTableIsRead)
{
    CEmbeddedHost host;
    for (int i = 0; i < ZYPE_TABLE_MAX; ++i) {
        // Two hex digits and the NUL: 255 becomes FF. The ids are all different, so the map sizes
        // below equal the number of records used.
        char id[3];
        std::snprintf(id, sizeof(id), "%02X", i);
        host.AddCategory(id, "Category");
        host.AddGroup(id, "Group", "4A");
        host.AddGroupValue(static_cast<uint32_t>(i), id);
    }
    for (uint32_t type : {ZYPE_CFG_CATEGORIES, ZYPE_CFG_CATEGORY_GROUPS, ZYPE_CFG_GROUP_VALUES}) {
        // Changes the announced count after all 256 records were added, so 0 and 5 show that the
        // surplus is ignored, and 257 and above that reading stops at the end of the table.
        host.SetCountOverride(type, GetParam().dwCount);
    }
    auto config = LoadFrom(host);
    EXPECT_EQ(config->m_mapCategories.size(), GetParam().nUsed);
    // No setting names a group and 4A is no pseudo code, so every group lands here.
    EXPECT_EQ(config->m_mapOtherGroups.size(), GetParam().nUsed);
    EXPECT_EQ(config->m_lstGroupValues.size(), GetParam().nUsed);
}

INSTANTIATE_TEST_SUITE_P(Counts, ConfigCountTest,
                         ::testing::Values(CountCase{0, 0}, CountCase{5, 5}, CountCase{256, 256},
                                           CountCase{257, 256}, CountCase{600, 256},
                                           CountCase{0xFFFFFFFFu, 256}));

TEST(ConfigTextTest, TextsThatFillTheirArraysEndAtTheArray)
{
    CEmbeddedHost host;
    // Each text fills its array exactly, so no NUL follows it in the record.
    host.AddCategory("abc", std::string(ZYPE_NAME_SIZE, 'n'));
    std::string codes;
    // Three characters divide 768 evenly, so the text ends on a comma in the last byte.
    while (codes.size() < ZYPE_CSV_FIELD_SIZE) {
        codes += "4a,";
    }
    host.AddGroup("xyz", std::string(ZYPE_NAME_SIZE, 'g'), codes);
    host.AddGroupValue(4, std::string(ZYPE_CSV_FIELD_SIZE, 'v'));
    // The block setting is followed by dwEnableProxy: upper-casing stays in the array.
    std::memset(host.Main().szBlockCategoryGroups, 'x', ZYPE_CSV_FIELD_SIZE);
    // Upper-casing past the array would turn this into 0x41414141.
    host.Main().dwEnableProxy = 0x61616161; // "aaaa"
    std::string extensions;
    while (extensions.size() < ZYPE_CSV_FIELD_SIZE) {
        extensions += "jpg,";
    }
    // 192 times "jpg," fill the array; memcpy is used because strcpy would write a NUL past it.
    std::memcpy(host.Main().szExclusionExtensions, extensions.data(), ZYPE_CSV_FIELD_SIZE);
    // Stored with the low byte first, 0x2C676E70 is 70 6E 67 2C in memory; a parser that ran on
    // would add png to the set.
    host.Main().dwErrMode = 0x2C676E70; // "png," after the array

    auto config = LoadFrom(host);

    ASSERT_EQ(config->m_mapCategories.size(), 1u);
    EXPECT_EQ(config->m_mapCategories.begin()->first, "ABC");
    EXPECT_EQ(config->m_mapCategories.begin()->second.m_strName, std::string(ZYPE_NAME_SIZE, 'n'));
    ASSERT_EQ(config->m_mapOtherGroups.size(), 1u);
    const CUrlCategoryGroup &group = config->m_mapOtherGroups.begin()->second;
    EXPECT_EQ(group.m_strId, "XYZ");
    EXPECT_EQ(group.m_strName, std::string(ZYPE_NAME_SIZE, 'g'));
    std::string upperCodes;
    while (upperCodes.size() < ZYPE_CSV_FIELD_SIZE) {
        upperCodes += "4A,";
    }
    EXPECT_EQ(group.m_strCategories, upperCodes);
    ASSERT_EQ(config->m_lstGroupValues.size(), 1u);
    EXPECT_EQ(config->m_lstGroupValues.front().second, std::string(ZYPE_CSV_FIELD_SIZE, 'v'));

    EXPECT_EQ(std::string(config->m_cfg.szBlockCategoryGroups, ZYPE_CSV_FIELD_SIZE),
              std::string(ZYPE_CSV_FIELD_SIZE, 'X'));
    EXPECT_EQ(config->m_cfg.dwEnableProxy, 0x61616161u);
    // The comma in the last byte leaves an empty item, which is kept.
    EXPECT_EQ(config->m_setExclusionExts, (std::set<std::string, std::less<>>{"", "jpg"}));
}

} // namespace
