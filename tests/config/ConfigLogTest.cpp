// The "Configurations:" lines, read back from the debug log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"

namespace {

// The UrlFilterConfig messages from "Configurations:" on.
std::vector<std::string> ConfigurationLines()
{
    // Lines of other sources are skipped, and so are this source's lines before the header; after
    // that every line is kept, so one added at the end of the dump shows up as well. The result is
    // empty if the header was never logged.
    std::vector<std::string> lines;
    bool started = false;
    for (const auto &line : TestLog().Lines()) {
        if (line.strSource != "UrlFilterConfig") {
            continue;
        }
        started = started || line.strMessage == "Configurations:";
        if (started) {
            // A wrong tag is reported but the line is kept, so the caller can still compare the
            // full list.
            EXPECT_EQ(line.strTag, "@@@") << line.strMessage;
            lines.push_back(line.strMessage);
        }
    }
    return lines;
}

TEST(ConfigLogTest, EveryFieldButTheSecretsIsLoggedAsDelivered)
{
    CEmbeddedHost host;
    // The numbers differ from those of neighbouring fields, so a line that prints the wrong one of
    // them is noticed.
    Describe(host, R"(
[main]
dwMode = 1
dwEnableServerLookup = 2
szBlockCategoryGroups = a1,b2
dwEnableProxy = 3
szProxyServer = proxy.example
dwProxyPort = 8080
szProxyUser = alice
szProxyPassword = S3cr3t-Pw
dwCacheSize = 4294967295
dwCacheLifetime = 600
szLookupServer = rating.example
dwLookupPort = 443
dwLookupTimeout = 30
szExclusionExtensions = jpg,gif
dwErrMode = 1
dwCategoryNonBlock = 4
dwPharmingNonBlock = 5
dwNotifyAll = 6
dwRatingType = 0xAB
dwEnableCategoryChk = 7
dwEnablePharm = 8
dwEnableZyufeLog = 9
dwZyufeLogLevel = 10
dwEnableCredibilityChk = 11
dwCredibilityNonBlock = 12
dwUserDefinedCredLevel = 0xFFFFFFFF
dwUseCredScore = 13
dwCredScrThreshold = -2147483648
dwEnablePhishChk = 14
dwPhishNonBlock = 15
szBlockPhishCategoryGrps = 03
dwEnableDnoDns = 16
dwEnableZyufeDns = 17
szZyufeInitArg1 = FirstInitText
szZyufeInitArg2 = SecondInitText
)");
    ASSERT_TRUE(TestLog().IsReady()) << TestLog().Error();
    TestLog().Clear();
    LoadFrom(host);

    // Spacing, quotes and number formats are part of what is compared. All bits set prints as
    // 4294967295 for dwCacheSize but as -1 for dwUserDefinedCredLevel, which is logged signed;
    // 0xAB is padded to eight hex digits. szProxyPassword and the two szZyufeInitArg texts have no
    // line.
    const std::vector<std::string> expected = {
        "Configurations:",
        "  dwMode                = 1",
        "  dwEnableServerLookup  = 2",
        "  szBlockCategoryGroups = \"a1,b2\"",
        "  dwEnableProxy         = 3",
        "  szProxyServer         = \"proxy.example\"",
        "  dwProxyPort           = 8080",
        "  szProxyUser           = \"alice\"",
        "  dwCacheSize     = 4294967295",
        "  dwCacheLifetime       = 600",
        "  szLookupServer        = \"rating.example\"",
        "  dwLookupPort          = 443",
        "  dwLookupTimeout       = 30",
        "  szExclusionExtensions = \"jpg,gif\"",
        "  dwErrMode                = 1",
        "  dwCategoryNonBlock                = 4",
        "  dwPharmingNonBlock                = 5",
        "  dwNotifyAll                = 6",
        "  dwRatingType = \"0x000000AB\"",
        "  dwEnableCategoryChk = \"7\"",
        "  dwEnablePharm = \"8\"",
        "  dwEnableZyufeLog = \"9\"",
        "  dwZyufeLogLevel = \"10\"",
        "  dwEnableCredibilityChk = \"11\"",
        "  dwCredibilityNonBlock = \"12\"",
        "  dwUserDefinedCredLevel = \"-1\"",
        "  dwUseCredScore = \"13\"",
        "  dwCredScrThreshold = \"-2147483648\"",
        "  dwEnablePhishChk = \"14\"",
        "  dwPhishNonBlock                = 15",
        "  szBlockPhishCategoryGrps = \"03\"",
        "  dwEnableDnoDns = \"16\"",
        "  dwEnableZyufeDns = \"17\"",
    };
    EXPECT_EQ(ConfigurationLines(), expected);

    // Goes through the whole log, whatever the source, and through strText, where the comparison
    // above only saw the messages of one source.
    for (const auto &line : TestLog().Lines()) {
        for (const char *secret : {"S3cr3t-Pw", "FirstInitText", "SecondInitText"}) {
            EXPECT_EQ(line.strText.find(secret), std::string::npos) << line.strText;
        }
    }
}

TEST(ConfigLogTest, TextsThatFillTheirArraysAreLoggedUpToTheArrayEnd)
{
    CEmbeddedHost host;
    ZypeURLFilterConfig &main = host.Main();
    // No NUL is left in the array, so only its size can end the text; 768 times b followed by AAAA
    // would show a read past it.
    std::memset(main.szBlockCategoryGroups, 'b', sizeof(main.szBlockCategoryGroups));
    main.dwEnableProxy = 0x41414141; // "AAAA" right after the array
    std::memset(main.szProxyServer, 's', sizeof(main.szProxyServer));
    // Does the same for szProxyServer with BBBB; four equal bytes read the same in either byte
    // order.
    main.dwProxyPort = 0x42424242;
    // A read past szProxyUser would run into the password.
    std::memset(main.szProxyUser, 'u', sizeof(main.szProxyUser));
    std::strcpy(main.szProxyPassword, "S3cr3t-Pw");
    std::memset(main.szLookupServer, 'l', sizeof(main.szLookupServer));
    std::memset(main.szExclusionExtensions, 'e', sizeof(main.szExclusionExtensions));
    std::memset(main.szBlockPhishCategoryGrps, 'p', sizeof(main.szBlockPhishCategoryGrps));
    ASSERT_TRUE(TestLog().IsReady()) << TestLog().Error();
    TestLog().Clear();
    LoadFrom(host);

    const std::vector<std::string> lines = ConfigurationLines();
    // One header and 32 fields; the fixed indexes below rely on it.
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[3], "  szBlockCategoryGroups = \"" + std::string(768, 'b') + "\"");
    // 0x41414141 in decimal: the neighbour has its own line and must not be part of the text above
    // it.
    EXPECT_EQ(lines[4], "  dwEnableProxy         = 1094795585");
    EXPECT_EQ(lines[5], "  szProxyServer         = \"" + std::string(260, 's') + "\"");
    EXPECT_EQ(lines[7], "  szProxyUser           = \"" + std::string(128, 'u') + "\"");
    EXPECT_EQ(lines[10], "  szLookupServer        = \"" + std::string(260, 'l') + "\"");
    EXPECT_EQ(lines[13], "  szExclusionExtensions = \"" + std::string(768, 'e') + "\"");
    EXPECT_EQ(lines[30], "  szBlockPhishCategoryGrps = \"" + std::string(768, 'p') + "\"");
    // Would fail if the 128 characters of szProxyUser had run on into the password behind them.
    for (const std::string &line : lines) {
        EXPECT_EQ(line.find("S3cr3t-Pw"), std::string::npos);
    }
}

} // namespace
