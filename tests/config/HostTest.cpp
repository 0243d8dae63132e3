// The test host itself: items built from a description, failure rules, raw
// items and counts, answers and records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "EmbeddedHost.h"

namespace {

class HostTest : public ::testing::Test {
protected:
    // Reads an item through the host's callback as the program would. The capacity defaults to the
    // item's true size; a test passes another to provoke a refusal. The callback gets the address
    // of this local copy, so nothing it might store there reaches the test.
    template <typename T>
    int32_t Read(uint32_t type, T &item, uint64_t capacity = sizeof(T))
    {
        return m_host.Param()->pfnReadConfig(0, ZYPE_MODULE_ID, type, &item, &capacity);
    }

    // The wanted list type travels inside the buffer itself, so it has to be set after the
    // clearing and before the read.
    int32_t ReadList(uint32_t listType, ZypeUrlList &list)
    {
        std::memset(&list, 0, sizeof(list));
        list.dwListType = listType;
        return Read(ZYPE_CFG_URL_LIST, list);
    }

    CEmbeddedHost m_host;
};

TEST_F(HostTest, DescriptionBecomesTheBinaryItems)
{
    // The description mixes the forms the parser must take: a section name in another case,
    // decimal, hexadecimal and negative numbers, a quoted text that keeps its outer blanks, a
    // group with no categories, and comments started by either # or ;.
    std::string error;
    ASSERT_TRUE(m_host.LoadDescription(R"(
# a comment
[Main]
dwMode = 1
dwRatingType = 0x12
dwCredScrThreshold = -1
szProxyUser = alice
szExclusionExtensions = ' jpg, gif '
[categories]
4A = Gambling
[groups]
01 = Leisure | 4A,4B
02 = Empty |
[groupvalues]
0x10 = 01,02
[whitelist]
*.example.com/*
; another comment
www.two.example/*
[blacklist]
bad.example/*
[contentscan]
threshold = 50
reserved0 = 7
reserved1 = 9
)",
                                       &error))
        << error;

    ZypeURLFilterConfig main{};
    ASSERT_EQ(Read(ZYPE_CFG_MAIN, main), 0);
    EXPECT_EQ(main.dwMode, 1u);
    EXPECT_EQ(main.dwRatingType, 0x12u);
    // -1 is accepted for an unsigned field and stored as its 32-bit pattern.
    EXPECT_EQ(main.dwCredScrThreshold, 0xFFFFFFFFu);
    EXPECT_STREQ(main.szProxyUser, "alice");
    EXPECT_STREQ(main.szExclusionExtensions, " jpg, gif ");

    ZypeCategoryList categories{};
    ASSERT_EQ(Read(ZYPE_CFG_CATEGORIES, categories), 0);
    ASSERT_EQ(categories.dwCount, 1u);
    EXPECT_STREQ(categories.records[0].szCode, "4A");
    EXPECT_STREQ(categories.records[0].szName, "Gambling");

    auto groups = std::make_unique<ZypeCategoryGroupList>();
    ASSERT_EQ(Read(ZYPE_CFG_CATEGORY_GROUPS, *groups), 0);
    ASSERT_EQ(groups->dwCount, 2u);
    EXPECT_STREQ(groups->records[0].szId, "01");
    EXPECT_STREQ(groups->records[0].szName, "Leisure");
    EXPECT_STREQ(groups->records[0].szCategories, "4A,4B");
    EXPECT_STREQ(groups->records[1].szCategories, "");

    auto values = std::make_unique<ZypeGroupValueList>();
    ASSERT_EQ(Read(ZYPE_CFG_GROUP_VALUES, *values), 0);
    ASSERT_EQ(values->dwCount, 1u);
    EXPECT_EQ(values->records[0].dwValue, 16u);
    EXPECT_STREQ(values->records[0].szGroups, "01,02");

    auto list = std::make_unique<ZypeUrlList>();
    ASSERT_EQ(ReadList(CEmbeddedHost::kWhitelist, *list), 0);
    // The comment line between the two entries is not taken for an entry.
    ASSERT_EQ(list->dwCount, 2u);
    EXPECT_STREQ(list->szEntries[1], "www.two.example/*");
    ASSERT_EQ(ReadList(CEmbeddedHost::kBlacklist, *list), 0);
    ASSERT_EQ(list->dwCount, 1u);
    EXPECT_STREQ(list->szEntries[0], "bad.example/*");

    ZypeContentScanConfig scan{};
    uint64_t size = sizeof(scan);
    // The same item number as the main configuration, but through pfnReadConfigEx it delivers the
    // content scan settings.
    ASSERT_EQ(m_host.Param()->pfnReadConfigEx(0, ZYPE_MODULE_ID, ZYPE_CFG_MAIN, 0, &scan, &size),
              0);
    EXPECT_EQ(scan.dwReserved0, 7u);
    EXPECT_EQ(scan.dwReserved1, 9u);
    EXPECT_EQ(scan.dwContentScanThreshold, 50u);

    // The host records reads in call order: main, categories, groups and group values are 0 to 3,
    // the two lists 4 and 5, and the extended read 6. A read added above shifts these indexes.
    const auto reads = m_host.Reads();
    ASSERT_EQ(reads.size(), 7u);
    EXPECT_EQ(reads[4].dwListType, CEmbeddedHost::kWhitelist);
    EXPECT_EQ(reads[5].dwListType, CEmbeddedHost::kBlacklist);
    EXPECT_EQ(reads[5].qwCapacity, sizeof(ZypeUrlList));
    // A read of an item that is not a list is recorded with a marker instead of a list type.
    EXPECT_EQ(reads[0].dwListType, CEmbeddedHost::kNoListType);
    EXPECT_TRUE(reads[6].bEx);
}

TEST_F(HostTest, DescriptionErrorsNameTheLine)
{
    const struct {
        const char *pszText;
        const char *pszError;
    } cases[] = {
        {"dwMode = 1", "line 1"},
        {"[main]\n\nnoSuchField = 1", "line 3"},
        {"[main]\ndwMode = one", "line 2"},
        {"[main]\ndwMode = 4294967296", "line 2"},
        {"[nosuch]", "line 1"},
        {"[groups]\n01 = no bar", "line 2"},
        {"[categories]\n4AB5 = too long a code", "line 2"},
        {"[groupvalues]\nx = 01", "line 2"},
        {"[contentscan]\nlimit = 5", "line 2"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(m_host.LoadDescription(c.pszText, &error)) << c.pszText;
        // rfind with position 0 can match only at the start, so the message has to begin with the
        // line number.
        EXPECT_EQ(error.rfind(c.pszError, 0), 0u) << c.pszText << " -> " << error;
    }
    // A text may fill its array, not more.
    EXPECT_TRUE(m_host.LoadDescription("[main]\nszProxyUser = " + std::string(128, 'u')));
    EXPECT_FALSE(m_host.LoadDescription("[main]\nszProxyUser = " + std::string(129, 'u')));
}

TEST_F(HostTest, FailureRulesMatchByTypeListAndCall)
{
    // The last argument picks the call that fails: of the three reads below only the second
    // returns 9.
    m_host.FailRead(ZYPE_CFG_GROUP_VALUES, 9, 2);
    m_host.FailListRead(CEmbeddedHost::kBlacklist, 5);
    // The host returns the given code unchanged, negative ones included.
    m_host.FailContentScanRead(-4);

    auto values = std::make_unique<ZypeGroupValueList>();
    EXPECT_EQ(Read(ZYPE_CFG_GROUP_VALUES, *values), 0);
    EXPECT_EQ(Read(ZYPE_CFG_GROUP_VALUES, *values), 9);
    EXPECT_EQ(Read(ZYPE_CFG_GROUP_VALUES, *values), 0);

    auto list = std::make_unique<ZypeUrlList>();
    // The rule names the blacklist, so the whitelist, which is read by the same item number, still
    // succeeds.
    EXPECT_EQ(ReadList(CEmbeddedHost::kWhitelist, *list), 0);
    EXPECT_EQ(ReadList(CEmbeddedHost::kBlacklist, *list), 5);

    ZypeContentScanConfig scan{};
    uint64_t size = sizeof(scan);
    EXPECT_EQ(m_host.Param()->pfnReadConfigEx(0, ZYPE_MODULE_ID, ZYPE_CFG_MAIN, 0, &scan, &size),
              -4);

    // Removes the rules but not the record of reads, which goes on counting.
    m_host.ClearFailures();
    EXPECT_EQ(ReadList(CEmbeddedHost::kBlacklist, *list), 0);
    const auto reads = m_host.Reads();
    // Three group value reads, three list reads and one extended read. Failed reads are recorded
    // with their result: index 1 is the second group value read and index 4 the first blacklist
    // read.
    ASSERT_EQ(reads.size(), 7u);
    EXPECT_EQ(reads[1].lResult, 9);
    EXPECT_EQ(reads[4].lResult, 5);
}

TEST_F(HostTest, BadCallsAreRefused)
{
    ZypeCategoryList categories{};
    // One byte short is enough for a refusal; a built item is not cut to fit.
    EXPECT_EQ(Read(ZYPE_CFG_CATEGORIES, categories, sizeof(categories) - 1),
              CEmbeddedHost::kErrInsufficientBuffer);
    EXPECT_EQ(Read(9, categories), CEmbeddedHost::kErrInvalidParameter);
    auto list = std::make_unique<ZypeUrlList>();
    EXPECT_EQ(ReadList(2, *list), CEmbeddedHost::kErrInvalidParameter);
    uint64_t size = sizeof(categories);
    EXPECT_EQ(m_host.Param()->pfnReadConfig(0, ZYPE_MODULE_ID, ZYPE_CFG_CATEGORIES, nullptr, &size),
              CEmbeddedHost::kErrInvalidParameter);
    ZypeContentScanConfig scan{};
    size = sizeof(scan);
    // Only the argument after the item number differs from the calls that succeed: 1 in place of
    // 0.
    EXPECT_EQ(m_host.Param()->pfnReadConfigEx(0, ZYPE_MODULE_ID, ZYPE_CFG_MAIN, 1, &scan, &size),
              CEmbeddedHost::kErrInvalidParameter);
}

TEST_F(HostTest, RawItemsAndCountOverridesAreDeliveredAsGiven)
{
    // One real record under a claimed count of 600: the override changes the number alone, so code
    // that trusts the count would run past the records.
    m_host.AddCategory("4A", "Gambling");
    m_host.SetCountOverride(ZYPE_CFG_CATEGORIES, 600);
    m_host.SetListCountOverride(CEmbeddedHost::kWhitelist, 0xFFFFFFFFu);
    // Five bytes cover the first field and one byte of the second.
    m_host.SetRawItem(ZYPE_CFG_MAIN, {1, 0, 0, 0, 2});
    m_host.SetRawContentScan(std::vector<uint8_t>(20, 0xEE));

    ZypeCategoryList categories{};
    ASSERT_EQ(Read(ZYPE_CFG_CATEGORIES, categories), 0);
    EXPECT_EQ(categories.dwCount, 600u);
    EXPECT_STREQ(categories.records[0].szCode, "4A");

    auto list = std::make_unique<ZypeUrlList>();
    ASSERT_EQ(ReadList(CEmbeddedHost::kWhitelist, *list), 0);
    EXPECT_EQ(list->dwCount, 0xFFFFFFFFu);

    // Filled with a pattern first, so that bytes the host leaves alone can be told from bytes it
    // writes.
    ZypeURLFilterConfig main{};
    main.dwMode = 0xCCCCCCCC;
    main.dwEnableServerLookup = 0xCCCCCCCC;
    ASSERT_EQ(Read(ZYPE_CFG_MAIN, main), 0);
    EXPECT_EQ(main.dwMode, 1u);
    // On a little-endian machine the fifth raw byte replaces only the lowest byte of the second
    // field.
    EXPECT_EQ(main.dwEnableServerLookup, 0xCCCCCC02u); // the rest stays as passed

    // Twelve bytes for an item of twenty: a raw content scan is cut where a built item would be
    // refused, and the last byte shows that the buffer was filled to its end.
    unsigned char scan[12] = {};
    uint64_t size = sizeof(scan);
    ASSERT_EQ(m_host.Param()->pfnReadConfigEx(0, ZYPE_MODULE_ID, ZYPE_CFG_MAIN, 0, scan, &size), 0);
    EXPECT_EQ(scan[11], 0xEE); // cut to the capacity

    // Drops the count overrides as well as the raw bytes, so the count is again that of the one
    // added category.
    m_host.ClearRawItems();
    ASSERT_EQ(Read(ZYPE_CFG_CATEGORIES, categories), 0);
    EXPECT_EQ(categories.dwCount, 1u);
}

TEST_F(HostTest, AnswersAndNotificationsAreAsTold)
{
    ZypeHostParam *param = m_host.Param();
    EXPECT_EQ(param->pfnIsConfigChanged(0, ZYPE_MODULE_ID), 0);
    m_host.SetConfigChanged(true);
    // A queued answer goes before the standing one and is used up by one query: the next two
    // queries give 0 and then 1. The first query, made before either was set, brings the total to
    // 3.
    m_host.QueueConfigChanged(false);
    EXPECT_EQ(param->pfnIsConfigChanged(0, ZYPE_MODULE_ID), 0);
    EXPECT_EQ(param->pfnIsConfigChanged(0, ZYPE_MODULE_ID), 1);
    EXPECT_EQ(m_host.ConfigChangedQueries(), 3u);

    unsigned char address[128];
    // The pattern shows whether the callback wrote: with no family set it returns 0 and leaves the
    // buffer as it was.
    std::memset(address, 0x5A, sizeof(address));
    EXPECT_EQ(param->pfnGetSocketAddress(address), 0);
    EXPECT_EQ(address[0], 0x5A);
    m_host.SetSocketAddressFamily(23);
    EXPECT_EQ(param->pfnGetSocketAddress(address), 1);
    uint16_t family = 0;
    // Copied out because a byte array need not be aligned for a uint16_t.
    std::memcpy(&family, address, sizeof(family));
    EXPECT_EQ(family, 23);
    // The byte was 0x5A, so a successful answer clears the buffer up to its last byte, not just
    // the family.
    EXPECT_EQ(address[127], 0);
    // The query that returned 0 is counted too.
    EXPECT_EQ(m_host.SocketAddressQueries(), 2u);

    param->pfnNotifyError(6, ZYPE_MODULE_ID, -3);
    const auto notifications = m_host.Notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].dwProtocol, 6u);
    EXPECT_EQ(notifications[0].dwModuleId, ZYPE_MODULE_ID);
    EXPECT_EQ(notifications[0].lCode, -3);

    // The host leaves these two entries null, so code run against it must not call them unchecked.
    EXPECT_EQ(param->fnPavoPluginInitialize, nullptr);
    EXPECT_EQ(param->CallFunc, nullptr);
}

// A plain TEST, because the fixture holds a host of its own that would still be active after the
// inner one is gone.
TEST(HostActiveTest, CallbacksServeTheLatestLivingHost)
{
    ZypeReadConfigFn read = nullptr;
    ZypeContentScanConfig scan{};
    uint64_t size = sizeof(scan);
    {
        CEmbeddedHost host;
        EXPECT_EQ(CEmbeddedHost::Active(), &host);
        host.SetContentScan(11);
        read = nullptr;
        ASSERT_EQ(host.Param()->pfnReadConfigEx(0, 4, ZYPE_CFG_MAIN, 0, &scan, &size), 0);
        EXPECT_EQ(scan.dwContentScanThreshold, 11u);
        // Keeps the function pointer itself, as the parameter block must not be touched once its
        // host is gone.
        read = host.Param()->pfnReadConfig;
    }
    EXPECT_EQ(CEmbeddedHost::Active(), nullptr);
    // The callback finds its host at the time of the call, so without a living one it reports an
    // error and does not reach into the destroyed object.
    EXPECT_EQ(read(0, 4, ZYPE_CFG_MAIN, &scan, &size), CEmbeddedHost::kErrNotReady);
}

} // namespace
