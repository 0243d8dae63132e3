// Load: the items it reads and in which order, failing reads, the main block,
// exclusion extensions and the content-scan settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"

namespace {

constexpr int32_t kReadFailed = 1;

// Compares byte by byte, so array tails and any padding count as well; an empty range is all zero.
bool IsAllZero(const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

TEST(ConfigLoadTest, AllZeroItemsLoadIntoEmptyTables)
{
    CEmbeddedHost host;
    auto config = LoadFrom(host);

    EXPECT_TRUE(IsAllZero(&config->m_cfg, sizeof(config->m_cfg)));
    EXPECT_TRUE(config->m_mapCategories.empty());
    EXPECT_TRUE(config->m_mapBlockGroups.empty());
    EXPECT_TRUE(config->m_mapPhishGroups.empty());
    EXPECT_TRUE(config->m_mapOtherGroups.empty());
    EXPECT_TRUE(config->m_lstGroupValues.empty());
    EXPECT_TRUE(config->m_setExclusionExts.empty());
    EXPECT_EQ(config->GetBlockCategories(), "");
    EXPECT_EQ(config->GetBlockPhishCategories(), "");
    EXPECT_EQ(config->GetContentScanThreshold(), 0u);
    EXPECT_EQ(config->GetGroupValue("01"), 0u);
    // An empty setting gives no item at all, unlike "jpg," in the cases below, whose trailing
    // comma adds an empty item that matches this extension.
    EXPECT_FALSE(config->IsExcludedExtension(""));
    EXPECT_EQ(config->m_vecPseudoCodes,
              (std::vector<std::string>{"L0", "L1", "L2", "L3", "WR", "DS", "UD", "ER"}));
}

// Capacities are written as literals instead of sizeof, so a change in the layout of a delivered
// block fails here instead of moving both sides at once.
TEST(ConfigLoadTest, ReadsEachItemOnceInOrderWithItsCapacity)
{
    CEmbeddedHost host;
    LoadFrom(host);

    struct Expected {
        bool bEx;
        uint32_t dwType;
        uint64_t qwCapacity;
    };
    const Expected expected[] = {
        {false, ZYPE_CFG_MAIN, 3696},
        {false, ZYPE_CFG_GROUP_VALUES, 197636},
        {false, ZYPE_CFG_CATEGORY_GROUPS, 230148},
        {false, ZYPE_CFG_CATEGORIES, 33540},
        {true, ZYPE_CFG_MAIN, 12},
    };
    const auto reads = host.Reads();
    // The loop indexes expected by the position of the read, so a differing count has to stop the
    // test first.
    ASSERT_EQ(reads.size(), std::size(expected));
    for (size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE("read " + std::to_string(i));
        EXPECT_EQ(reads[i].bEx, expected[i].bEx);
        EXPECT_EQ(reads[i].dwType, expected[i].dwType);
        EXPECT_EQ(reads[i].qwCapacity, expected[i].qwCapacity);
        EXPECT_EQ(reads[i].dwFirst, 0u);
        EXPECT_EQ(reads[i].dwModuleId, ZYPE_MODULE_ID);
        EXPECT_EQ(reads[i].dwExtra, 0u);
    }
}

TEST(ConfigLoadTest, WithoutHostBlockNothingIsRead)
{
    CEmbeddedHost host;
    TestLog().Clear();
    // Built directly and never given host.Param(), so Load has to stop before its first read and
    // report ZYPE_E_FAIL.
    CUrlFilterConfig config;
    EXPECT_EQ(config.Load(), ZYPE_E_FAIL);
    EXPECT_TRUE(host.Reads().empty());
    EXPECT_EQ(TestLog().Count("Not initialized (m_pFunc is NULL)"), 1u);
}

// One failing read. bEx picks the content-scan read, for which dwType only repeats the main type,
// so the log check in the test has to look at both. nReads is the failing read's place in the load
// order; a load that went on would exceed it.
struct FailCase {
    bool bEx;
    uint32_t dwType;
    int32_t lCode;
    const char *pszMessage;
    size_t nReads; // reads made, the failing one included
};

class ConfigReadFailureTest : public ::testing::TestWithParam<FailCase> {};

// Each case makes one read fail and leaves the others working, then checks the code returned, the
// number of reads and the log.
TEST_P(ConfigReadFailureTest, ReturnsTheHostCodeAfterItsMessage)
{
    const FailCase &c = GetParam();
    CEmbeddedHost host;
    if (c.bEx) {
        host.FailContentScanRead(c.lCode);
    } else {
        host.FailRead(c.dwType, c.lCode);
    }
    ASSERT_TRUE(TestLog().IsReady()) << TestLog().Error();
    TestLog().Clear();

    // Starts at 0, which no case uses as its code, so a result that was never filled in fails the
    // comparison.
    int32_t result = 0;
    LoadFrom(host, &result);

    EXPECT_EQ(result, c.lCode);
    EXPECT_EQ(host.Reads().size(), c.nReads); // nothing is read after a failure
    const auto lines = TestLog().Lines();
    size_t messages = 0;
    for (const auto &line : lines) {
        // Tag and source are checked on the failure line only, since the "Configurations:" lines
        // of a successful main read carry the tag @@@ instead.
        if (line.strMessage == c.pszMessage) {
            ++messages;
            EXPECT_EQ(line.strTag, "!!!");
            EXPECT_EQ(line.strSource, "UrlFilterConfig");
        }
    }
    EXPECT_EQ(messages, 1u);
    // The main block is logged only once it was read.
    EXPECT_EQ(TestLog().Count("Configurations:"), c.dwType == ZYPE_CFG_MAIN && !c.bEx ? 0u : 1u);
}

// The cases follow the load order, types 4, 5, 3 and 2 and then the content scan, hence nReads 1
// to 5. The negative code has to appear with its sign.
INSTANTIATE_TEST_SUITE_P(
    EachItem, ConfigReadFailureTest,
    ::testing::Values(FailCase{false, ZYPE_CFG_MAIN, 87,
                               "Failed to read configuration (type=4, lRet=87)", 1},
                      FailCase{false, ZYPE_CFG_GROUP_VALUES, 5,
                               "Failed to read configuration (type=5, lRet=5)", 2},
                      FailCase{false, ZYPE_CFG_CATEGORY_GROUPS, -12345,
                               "Failed to read configuration (type=3, lRet=-12345)", 3},
                      FailCase{false, ZYPE_CFG_CATEGORIES, kReadFailed,
                               "Failed to read configuration (type=2, lRet=1)", 4},
                      FailCase{true, ZYPE_CFG_MAIN, 2,
                               "Failed to read HTTP Content Scan configuration (lRet=2)", 5}));

TEST(ConfigLoadTest, ContentScanThresholdIsTheThirdWord)
{
    CEmbeddedHost host;
    // Three different values, so taking the wrong word gives 7 or 9 instead of 50.
    host.SetContentScan(50, 7, 9);
    auto config = LoadFrom(host);
    EXPECT_EQ(config->m_dwContentScanThreshold, 50u);
    EXPECT_EQ(config->GetContentScanThreshold(), 50u);
}

TEST(ConfigLoadTest, BlockCategoryGroupsAreUpperCasedAfterTheRead)
{
    CEmbeddedHost host;
    Describe(host, "[main]\nszBlockCategoryGroups = a1,b2\nszBlockPhishCategoryGrps = p1\n");
    auto config = LoadFrom(host);
    // Group ids are upper-cased on load, so a1 in this setting still finds its group, while a
    // lower-case id in the phishing setting finds none. The log shows a1,b2 for the same input, so
    // the field is changed only after it was logged.
    EXPECT_STREQ(config->m_cfg.szBlockCategoryGroups, "A1,B2");
    EXPECT_STREQ(config->m_cfg.szBlockPhishCategoryGrps, "p1"); // as delivered
}

TEST(ConfigLoadTest, TwoLoadsOfTheSameDataAreEqual)
{
    CEmbeddedHost host;
    // Each group table gets one entry: 01 is blocked, 02 is phishing, and 03, named in no setting
    // and without a pseudo code, goes to the others.
    Describe(host, R"(
[main]
szBlockCategoryGroups = 01
szBlockPhishCategoryGrps = 02
szExclusionExtensions = jpg,gif
[categories]
4A = Gambling
5C = Phishing
[groups]
01 = Leisure | 4A
02 = Fraud | 5C
03 = Rest | 6D
[groupvalues]
3 = 01,02
[contentscan]
threshold = 40
)");
    auto first = LoadFrom(host);
    auto second = LoadFrom(host);
    EXPECT_EQ(std::memcmp(&first->m_cfg, &second->m_cfg, sizeof(first->m_cfg)), 0);
    EXPECT_EQ(first->m_mapCategories.size(), 2u);
    for (const auto &[code, category] : first->m_mapCategories) {
        ASSERT_EQ(second->m_mapCategories.count(code), 1u);
        EXPECT_EQ(second->m_mapCategories.at(code).m_strName, category.m_strName);
    }
    // Pointers to members let one loop body compare the same table in both objects; the size
    // checks come first because begin() is dereferenced below.
    for (auto groups : {&CUrlFilterConfig::m_mapBlockGroups, &CUrlFilterConfig::m_mapPhishGroups,
                        &CUrlFilterConfig::m_mapOtherGroups}) {
        ASSERT_EQ((*first.*groups).size(), 1u);
        ASSERT_EQ((*second.*groups).size(), 1u);
        EXPECT_EQ((*first.*groups).begin()->second.m_strCategories,
                  (*second.*groups).begin()->second.m_strCategories);
    }
    EXPECT_EQ(first->m_lstGroupValues, second->m_lstGroupValues);
    EXPECT_EQ(first->m_setExclusionExts, second->m_setExclusionExts);
    EXPECT_EQ(first->GetBlockCategories(), "4A");
    EXPECT_EQ(second->GetBlockCategories(), "4A");
    EXPECT_EQ(second->GetBlockPhishCategories(), "5C");
    EXPECT_EQ(second->m_dwContentScanThreshold, 40u);
}

// ---- Exclusion extensions -------------------------------------------------------

struct ExclusionCase {
    const char *pszSetting;
    std::vector<std::string> excluded;
    std::vector<std::string> passed;
};

class ExclusionExtensionTest : public ::testing::TestWithParam<ExclusionCase> {};

// Both the stored items and the extension are folded, so "Gif" in the setting matches "gIF" as an
// argument. Apart from case the whole item has to match: "jp" and "jpgx" both miss "jpg".
TEST_P(ExclusionExtensionTest, MatchesLowerCasedItems)
{
    const ExclusionCase &c = GetParam();
    CEmbeddedHost host;
    // The longest setting used here has 63 + 1 + 70 = 134 characters, which fits the array with
    // its NUL.
    std::strcpy(host.Main().szExclusionExtensions, c.pszSetting);
    auto config = LoadFrom(host);
    for (const std::string &extension : c.excluded) {
        EXPECT_TRUE(config->IsExcludedExtension(extension.c_str())) << "'" << extension << "'";
    }
    for (const std::string &extension : c.passed) {
        EXPECT_FALSE(config->IsExcludedExtension(extension.c_str())) << "'" << extension << "'";
    }
}

// Items past the length that the lookup tells apart without the set.
const std::string kLongItems = std::string(63, 'a') + "," + std::string(70, 'b');

// kLongItems is a namespace-scope object, so the pointer taken from it stays valid for the whole
// run. Its near misses differ by one character in length, or only in the letter, to catch a match
// on a prefix or on length alone.
INSTANTIATE_TEST_SUITE_P(
    Settings, ExclusionExtensionTest,
    ::testing::Values(
        ExclusionCase{"JPG,Gif", {"jpg", "JPG", "Gif", "gIF"}, {"png", "", "jp", "jpgx", ".jpg"}},
        // The extension is passed without its dot, so an item with one never matches.
        ExclusionCase{".jpg", {}, {"jpg", "JPG"}},
        // A trailing comma is an empty item: URLs without an extension are excluded.
        ExclusionCase{"jpg,", {"", "jpg"}, {"gif"}}, ExclusionCase{"", {}, {"", "jpg"}},
        // Blanks stay part of the item.
        ExclusionCase{"jpg, gif", {"jpg", " gif"}, {"gif"}},
        ExclusionCase{kLongItems.c_str(),
                      {std::string(63, 'a'), std::string(70, 'B')},
                      {std::string(62, 'a'), std::string(64, 'a'), std::string(63, 'b'),
                       std::string(69, 'b'), std::string(71, 'b'), "a"}}));

TEST(ConfigLoadTest, ExclusionSetHoldsLowerCasedItemsOnce)
{
    CEmbeddedHost host;
    std::strcpy(host.Main().szExclusionExtensions, "JPG,Gif,jpg");
    auto config = LoadFrom(host);
    EXPECT_EQ(config->m_setExclusionExts, (std::set<std::string, std::less<>>{"gif", "jpg"}));
}

TEST(ConfigLoadTest, ExclusionMatchIsLoggedWithTheExtensionAsPassed)
{
    CEmbeddedHost host;
    std::strcpy(host.Main().szExclusionExtensions, "jpg");
    auto config = LoadFrom(host);
    ASSERT_TRUE(TestLog().IsReady()) << TestLog().Error();
    TestLog().Clear();

    EXPECT_TRUE(config->IsExcludedExtension("JpG"));
    EXPECT_FALSE(config->IsExcludedExtension("png"));

    const auto lines = TestLog().Lines();
    // Only the hit writes a line; the miss on png stays silent.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].strMessage, "Exclusion extension: 'JpG'");
    EXPECT_EQ(lines[0].strTag, ".w.");
    EXPECT_EQ(lines[0].strSource, "UrlFilterConfig");
}

TEST(ConfigLoadTest, OverlongExtensionNeverMatches)
{
    CEmbeddedHost host;
    std::string longest(ZYPE_CSV_FIELD_SIZE - 1, 'x');
    // Copies no NUL; the last byte of the array keeps the zero of a fresh host block, which ends
    // the text.
    std::memcpy(host.Main().szExclusionExtensions, longest.data(), longest.size());
    auto config = LoadFrom(host);
    EXPECT_TRUE(config->IsExcludedExtension(longest.c_str()));
    // One character more than the longest item that fits with its NUL. This and the 5000-character
    // text must give no match, not be cut down to a length that matches the stored item.
    EXPECT_FALSE(config->IsExcludedExtension((longest + "x").c_str()));
    EXPECT_FALSE(config->IsExcludedExtension(std::string(5000, 'x').c_str()));
    EXPECT_FALSE(config->IsExcludedExtension(nullptr));
}

} // namespace
