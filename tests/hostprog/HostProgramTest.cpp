// The pieces of zype-host that decide what is said: the option parser, the
// request line of Squid's protocols, the verdict in words, the answer writers
// and the description checks that the program reports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include <string>
#include <vector>

#include "Answers.h"
#include "HostDescription.h"
#include "Options.h"
#include "RequestLine.h"
#include "VerdictWords.h"

namespace {

TEST(HostOptions, ParsesStrictly)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
        HostMode mode;
        std::string config; // or the error's start
    };
    const Case cases[] = {
        {{}, true, HostMode::Shell, ""},
        {{"--version"}, true, HostMode::Version, ""},
        {{"--help", "--frob"}, true, HostMode::Help, ""},
        {{"--config", "a.conf", "http://x/"}, true, HostMode::Shell, "a.conf"},
        {{"--json", "--config", "a.conf"}, true, HostMode::Json, "a.conf"},
        {{"--check", "a.conf"}, true, HostMode::Check, "a.conf"},
        {{"--", "--version"}, true, HostMode::Shell, ""},
        {{"--config"}, false, HostMode::Shell, "--config needs an argument"},
        {{"--config", ""}, false, HostMode::Shell, "--config needs an argument"},
        {{"--config", "a", "--config", "b"}, false, HostMode::Shell, "--config is given twice"},
        {{"--versio"}, false, HostMode::Shell, "unknown option --versio"},
        {{"-x"}, false, HostMode::Shell, "unknown option -x"},
        {{"--squid-acl", "--squid-rewrite", "--block-page", "u"},
         false,
         HostMode::Shell,
         "--squid-rewrite cannot be combined"},
        {{"--squid-rewrite"}, false, HostMode::Shell, "--squid-rewrite needs --block-page"},
        {{"--squid-acl", "--block-page", "u"}, false, HostMode::Shell, "--block-page is used only"},
        {{"--squid-acl", "http://x/"}, false, HostMode::Shell, "URL arguments are not taken"},
        {{"--check", "a", "--config", "b"}, false, HostMode::Shell, "--config is given twice"},
        {{"--categories"}, false, HostMode::Shell, "--categories needs an argument"},
        {{"--categories", "a", "--categories", "b"},
         false,
         HostMode::Shell,
         "--categories is given twice"},
    };
    for (const auto &c : cases) {
        HostOptions options;
        std::string error;
        const bool ok = ParseHostOptions(c.args, options, error);
        const std::string where = c.args.empty() ? "(none)" : c.args.front();
        ASSERT_EQ(ok, c.ok) << where << ": " << error;
        if (ok) {
            EXPECT_EQ(options.mode, c.mode) << where;
            EXPECT_EQ(options.configFile, c.config) << where;
        } else {
            EXPECT_EQ(error.rfind(c.config, 0), 0u) << where << ": " << error;
        }
    }
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions({"--", "--version", "http://a/"}, options, error));
    EXPECT_EQ(options.urls, (std::vector<std::string>{"--version", "http://a/"}));
    ASSERT_TRUE(ParseHostOptions({"--categories", "c.map", "--squid-acl"}, options, error));
    EXPECT_EQ(options.categoryMap, "c.map");
}

TEST(RequestLine, JudgesConnectTargetsOverHttps)
{
    const struct {
        const char *in;
        const char *judged;
    } cases[] = {
        {"bad.example:443", "https://bad.example/"},
        {"bad.example:8443", "https://bad.example:8443/"},
        {"[2001:db8::1]:443", "https://[2001:db8::1]/"},
        {"127.0.0.1:443", "https://127.0.0.1/"},
        {"http://bad.example:443/", "http://bad.example:443/"},
        {"bad.example", "bad.example"},
        {"bad.example:", "bad.example:"},
        {":443", ":443"},
        {"bad.example:443x", "bad.example:443x"},
        {"bad.example:123456", "bad.example:123456"},
        {"2001:db8::1", "2001:db8::1"},
        {"mailto:someone", "mailto:someone"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(JudgedUrl(c.in), c.judged) << c.in;
}

TEST(RequestLine, SplitsChannelAndUrl)
{
    const struct {
        const char *line;
        bool unescape;
        const char *channel;
        const char *url;
    } cases[] = {
        {"0 http://a/ 127.0.0.1/- - GET", false, "0 ", "http://a/"},
        {"17 http://a/%41", true, "17 ", "http://a/A"},
        {"17 http://a/%41", false, "17 ", "http://a/%41"},
        {"http://a/%2541%zz%4", true, "", "http://a/%41%zz%4"},
        {"  3\thttp://a/", false, "3 ", "http://a/"},
        {"3", false, "3 ", ""},
        {"", false, "", ""},
        {"12a http://a/", false, "", "12a"},
    };
    for (const auto &c : cases) {
        const SquidRequest request = SplitSquidLine(c.line, c.unescape);
        EXPECT_EQ(request.channel, c.channel) << c.line;
        EXPECT_EQ(request.url, c.url) << c.line;
    }
}

CHostConfiguration Leisure()
{
    CHostConfiguration config;
    config.m_vecCategories = {{"4A", "Gambling"}, {"UD", "User defined"}};
    std::strcpy(config.m_main.szExclusionExtensions, "jpg,GIF, png");
    return config;
}

HostVerdict Judged(uint32_t verdict, uint32_t reason, const char *code, uint32_t mode = 0)
{
    HostVerdict v;
    v.record.dwVerdict = verdict;
    v.record.dwReason = reason;
    v.record.dwMode = mode;
    v.record.dwCredLevel = 1;
    v.record.dwCredScore = 35;
    v.record.dwScoreThreshold = 40;
    std::strcpy(v.record.szCategoryCode, code);
    if (std::string(code) == "4A") {
        std::strcpy(v.record.szCategoryGroupId, "01");
        std::strcpy(v.record.szCategoryGroupName, "Leisure");
        std::strcpy(v.record.szCategoryName, "from the record");
    }
    return v;
}

TEST(VerdictWords, NamesWhatDecided)
{
    const struct {
        HostVerdict verdict;
        const char *url;
        bool block;
        const char *reason;
        const char *message;
    } cases[] = {
        {Judged(1, 1, "UD"), "http://a/", true, "blacklist", "blacklist"},
        {Judged(1, 1, "UD", 1), "http://a/", true, "default block", "default block"},
        {Judged(1, 1, "ER"), "http://a/", true, "blacklist", "blacklist"},
        {Judged(0, 1, ""), "http://a/", false, "whitelist", "whitelist"},
        {Judged(0, 0, ""), "http://a/b/x.JPG?q=1", false, "excluded extension",
         "excluded extension"},
        {Judged(0, 0, ""), "http://a/x.png", false, "no rule matched", "no rule matched"},
        {Judged(0, 0, ""), "http://a.jpg/", false, "no rule matched", "no rule matched"},
        {Judged(1, 4, "4A"), "http://a/", true, "category",
         "category 4A Gambling, group 01 Leisure"},
        {Judged(1, 8, "4A"), "http://a/", true, "phishing",
         "phishing 4A Gambling, group 01 Leisure"},
        {Judged(1, 2, "DS"), "http://a/", true, "pharming", "pharming"},
        {Judged(1, 16, ""), "http://a/", true, "credibility level", "credibility level 1"},
        {Judged(1, 32, ""), "http://a/", true, "credibility score",
         "credibility score 35 at most 40"},
        {Judged(1, 0, "ER"), "http://a/", true, "rating failed", "rating failed"},
        {Judged(0, 0, "ER"), "http://a/", false, "rating failed", "rating failed"},
        // Rated and passed (dwNotifyAll): the category, its group when it has one.
        {Judged(0, 0, "4A"), "http://a/", false, "rated",
         "category 4A Gambling, group 01 Leisure, not blocked"},
        {Judged(0, 0, "UD"), "http://a/", false, "rated", "category UD User defined, not blocked"},
    };
    const CHostConfiguration config = Leisure();
    for (auto c : cases) {
        DescribeVerdict(c.verdict, config, c.url);
        EXPECT_EQ(c.verdict.block, c.block) << c.message;
        EXPECT_EQ(c.verdict.reason, c.reason) << c.message;
        EXPECT_EQ(c.verdict.message, c.message);
    }
    EXPECT_EQ(CategoryName(config, "4A"), "Gambling");
    EXPECT_EQ(CategoryName(config, "4B"), "");
}

// A category map names the codes it knows (in words of messages too); the
// configuration still names the others.
TEST(VerdictWords, CategoryMapNamesFirst)
{
    const std::filesystem::path map =
        std::filesystem::temp_directory_path() / "hostprog_test_categories.map";
    {
        std::ofstream out(map);
        out << "betting = 4a\nadverts = 4C, level 2, score 20\n";
    }
    CategoryNames names;
    std::vector<std::string> problems;
    ASSERT_TRUE(names.Load(map.string(), &problems));
    std::filesystem::remove(map);
    UseCategoryMap(std::move(names));
    const CHostConfiguration config = Leisure();
    EXPECT_EQ(CategoryName(config, "4A"), "betting");
    EXPECT_EQ(CategoryName(config, "4C"), "adverts");
    HostVerdict v = Judged(1, 4, "4A");
    DescribeVerdict(v, config, "http://a/");
    EXPECT_EQ(v.message, "category 4A betting, group 01 Leisure");
    UseCategoryMap(CategoryNames());
    EXPECT_EQ(CategoryName(config, "4A"), "Gambling");
}

TEST(Answers, SpeakEachProtocol)
{
    const CHostConfiguration config = Leisure();
    HostVerdict block = Judged(1, 4, "4A");
    DescribeVerdict(block, config, "http://a/");
    HostVerdict pass = Judged(0, 1, "");
    DescribeVerdict(pass, config, "http://a/");
    HostVerdict tooLong;
    tooLong.kind = HostVerdict::Kind::TooLong;
    DescribeVerdict(tooLong, config, "http://a/");
    HostVerdict failed;
    failed.kind = HostVerdict::Kind::EngineError;
    failed.code = -14;
    DescribeVerdict(failed, config, "http://a/");

    const std::string words = "message=\"category 4A Gambling, group 01 Leisure\" "
                              "log=\"category 4A Gambling, group 01 Leisure\"\n";
    EXPECT_EQ(SquidAclAnswer("5 ", block), "5 OK " + words);
    EXPECT_EQ(SquidAclAnswer("", pass), "ERR message=\"whitelist\" log=\"whitelist\"\n");
    EXPECT_EQ(SquidAclAnswer("", tooLong), "OK message=\"URL too long\" log=\"URL too long\"\n");
    EXPECT_EQ(SquidAclAnswer("2 ", failed), "2 BH message=\"engine error -14\"\n");
    const char *page = "http://127.0.0.1/b?c=%c&r=%r&u=%u&x=%x%";
    EXPECT_EQ(SquidRewriteAnswer("5 ", block, page, "http://a/\"q"),
              "5 OK status=302 url=\"http://127.0.0.1/b?c=4A&r=category&u=http%3A%2F%2Fa%2F%22q"
              "&x=%x%\" " +
                  words);
    EXPECT_EQ(SquidRewriteAnswer("", pass, page, "http://a/"),
              "ERR message=\"whitelist\" log=\"whitelist\"\n");
    EXPECT_EQ(SquidRewriteAnswer("", failed, page, "http://a/"),
              "BH message=\"engine error -14\"\n");
    EXPECT_EQ(ShellLine(block, "http://a/"),
              "BLOCK category 4A Gambling, group 01 Leisure http://a/\n");
    EXPECT_EQ(ShellLine(failed, "http://a/"), "ERROR engine error -14 http://a/\n");
    EXPECT_EQ(SquidQuote("a\"b\\c\nd"), "\"a\\\"b\\\\c d\"");
    EXPECT_EQ(JsonLine(failed, "http://a/\"\x01"),
              "{\"url\":\"http://a/\\\"\\u0001\",\"verdict\":\"ERROR\",\"reason\":\"engine "
              "error\",\"message\":\"engine error -14\",\"code\":-14}\n");
    EXPECT_EQ(BlockPageUrl("%%u%u%", "a b", "", ""), "%ua%20b%");
}

TEST(HostDescription, ReportsListLimitAndWarnings)
{
    std::string text = "[main]\nszExclusionExtensions = 'jpg, gif'\n[groups]\n01 = G | 4A ,4B\n"
                       "[whitelist]\nhttp://a/* # note\nshop.example/*\n*.b.example/*\n"
                       "[blacklist]\n";
    CHostConfiguration config;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(ParseHostDescription(text, config, &error, &warnings)) << error;
    ASSERT_EQ(warnings.size(), 4u);
    EXPECT_EQ(warnings[0].rfind("line 2: warning: ' gif' in szExclusionExtensions", 0), 0u);
    EXPECT_EQ(warnings[1].rfind("line 4: warning: '4A ' in the categories of group 01", 0), 0u);
    EXPECT_EQ(warnings[2].rfind("line 6: warning: list entry holds \" #\"", 0), 0u);
    EXPECT_EQ(warnings[3].rfind("line 7: warning: list entry 'shop.example/*' names no scheme", 0),
              0u);
    EXPECT_EQ(config.m_vecWhitelist.front(), "http://a/* # note"); // kept as written
    EXPECT_STREQ(config.m_main.szExclusionExtensions, "jpg, gif");

    for (int i = 0; i < 500; ++i)
        text += "http://site" + std::to_string(i) + ".example/*\n";
    ASSERT_TRUE(ParseHostDescription(text, config, &error)) << error;
    EXPECT_EQ(config.m_vecBlacklist.size(), 500u);
    text += "http://one-more.example/*\nhttp://two-more.example/*\n";
    EXPECT_FALSE(ParseHostDescription(text, config, &error));
    EXPECT_EQ(error, "line 510: the blacklist has 502 entries; at most 500 are delivered");
}

} // namespace
