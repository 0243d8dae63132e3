// The TLS name of a request judged beside its target: the name's URL, which
// of the two decides, and the answer of an ACL that ssl_bump asks when the
// filter cannot judge.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Answers.h"
#include "RequestLine.h"
#include "TlsName.h"

namespace {

TEST(TlsName, IsJudgedAsAnHttpsSiteOnlyWhenItIsAHostName)
{
    const struct {
        const char *name;
        const char *url; // nullptr: not a host name
    } cases[] = {
        {"www.casino.test", "https://www.casino.test/"},
        {"WWW.Casino.TEST.", "https://www.casino.test/"},
        {"xn--bcher-kva.example", "https://xn--bcher-kva.example/"},
        {"_dmarc.under_score.example", "https://_dmarc.under_score.example/"},
        {"203.0.113.7", "https://203.0.113.7/"},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {".bad.example", nullptr},
        {"good..example", nullptr},
        {"good.example/.bad.example", nullptr},
        {"good.example%2f.bad.example", nullptr},
        {"b%C3%BCcher.example", nullptr},
        {"good.example:443", nullptr},
        {"good.example@bad.example", nullptr},
        {"[2001:db8::1]", nullptr},
        {"bad.example\\", nullptr},
    };
    for (const auto &c : cases) {
        std::string url = "left over";
        ASSERT_EQ(TlsNameUrl(c.name, url), c.url != nullptr) << c.name;
        if (c.url) {
            EXPECT_EQ(url, c.url) << c.name;
        }
    }
    std::string url;
    EXPECT_TRUE(TlsNameUrl(std::string(253, 'a'), url));
    EXPECT_TRUE(TlsNameUrl(std::string(253, 'a') + ".", url));
    EXPECT_FALSE(TlsNameUrl(std::string(254, 'a'), url));
}

HostVerdict Verdict(bool block, const char *words)
{
    HostVerdict verdict;
    verdict.block = block;
    verdict.record.dwVerdict = block ? 1 : 0;
    verdict.reason = verdict.message = words;
    return verdict;
}

TEST(TlsName, PassesOnlyWhenTargetAndNameBothPass)
{
    // What the fake filter says of each URL it is asked; any other passes.
    const std::map<std::string, HostVerdict> filter = {
        {"203.0.113.7:443", Verdict(false, "no rule matched")},
        {"good.example:443", Verdict(false, "whitelist")},
        {"bad.example:443", Verdict(true, "blacklist")},
        {"https://www.casino.test/", Verdict(true, "category 4A Gambling, group 01 Leisure")},
        {"https://good.example/", Verdict(false, "whitelist")},
        {"https://bad.example/", Verdict(true, "blacklist")},
    };
    const struct {
        const char *target;
        const char *name;
        bool block;
        const char *message;
        const char *decided;
        size_t asked; // URLs judged
    } cases[] = {
        // A CONNECT to an address, named: the name decides.
        {"203.0.113.7:443", "www.casino.test", true,
         "TLS name www.casino.test: category 4A Gambling, group 01 Leisure",
         "https://www.casino.test/", 2},
        {"203.0.113.7:443", "good.example", false, "no rule matched", "203.0.113.7:443", 2},
        // A name that is not the CONNECT host: each may block.
        {"good.example:443", "bad.example", true, "TLS name bad.example: blacklist",
         "https://bad.example/", 2},
        {"good.example:443", "BAD.example.", true, "TLS name bad.example: blacklist",
         "https://bad.example/", 2},
        {"bad.example:443", "good.example", true, "blacklist", "bad.example:443", 1},
        // A name that is no host name is not judged, and blocks.
        {"good.example:443", "good.example%2f.bad.example", true, "invalid TLS name",
         "good.example:443", 1},
        {"good.example:443", "good.example", false, "whitelist", "good.example:443", 2},
    };
    for (const auto &c : cases) {
        std::vector<std::string> asked;
        const auto judge = [&](std::string_view url) {
            asked.emplace_back(url);
            const auto found = filter.find(std::string(url));
            return found == filter.end() ? Verdict(false, "no rule matched") : found->second;
        };
        std::string nameUrl;
        std::string_view decided;
        const HostVerdict verdict =
            JudgeTargetAndTlsName(c.target, c.name, judge, nameUrl, decided);
        EXPECT_EQ(verdict.block, c.block) << c.target << " " << c.name;
        EXPECT_EQ(verdict.message, c.message) << c.target << " " << c.name;
        EXPECT_EQ(decided, c.decided) << c.target << " " << c.name;
        EXPECT_EQ(asked.size(), c.asked) << c.target << " " << c.name;
        EXPECT_EQ(asked.front(), c.target);
    }
    // Whatever the target, a name the filter cannot judge is not passed.
    const auto unjudged = [](std::string_view url) {
        HostVerdict verdict = Verdict(false, "no rule matched");
        if (url.find("://") != std::string_view::npos) {
            verdict.kind = HostVerdict::Kind::EngineError;
            verdict.message = "engine error -14";
        }
        return verdict;
    };
    std::string nameUrl;
    std::string_view decided;
    HostVerdict verdict =
        JudgeTargetAndTlsName("good.example:443", "www.casino.test", unjudged, nameUrl, decided);
    EXPECT_EQ(verdict.kind, HostVerdict::Kind::EngineError);
    EXPECT_EQ(verdict.message, "TLS name www.casino.test: engine error -14");
}

TEST(TlsName, IsReadFromTheLineInBothProtocols)
{
    using P = RequestFormat::Protocol;
    const struct {
        P protocol;
        const char *format;
        const char *line;
        const char *url;
        const char *name;
    } cases[] = {
        {P::ExternalAcl, "%URI %ssl::>sni", "3 203.0.113.7:443 www.casino.test -",
         "203.0.113.7:443", "www.casino.test"},
        {P::ExternalAcl, "%URI,%ssl::>sni", "203.0.113.7:443 - -", "203.0.113.7:443", ""},
        {P::ExternalAcl, "%ssl::>sni %>a %URI", "ok.example 10.0.0.7 https://ok.example/x -",
         "https://ok.example/x", "ok.example"},
        {P::Rewrite, "%>a/%>A %un %>rm %ssl::>sni",
         "0 https://ok.example/private/x 10.0.0.7/- - GET ok.example",
         "https://ok.example/private/x", "ok.example"},
        {P::Rewrite, "%>a/%>A %un %>rm %ssl::>sni", "0 ok.example:443 10.0.0.7/- - CONNECT -",
         "ok.example:443", ""},
    };
    for (const auto &c : cases) {
        RequestFormat format;
        std::string error;
        ASSERT_TRUE(format.Parse(c.protocol, c.format, error)) << c.format << ": " << error;
        EXPECT_TRUE(FormatNamesTlsName(format)) << c.format;
        const std::string line = c.line;
        const RequestLine request = ParseRequestLine(line, format);
        EXPECT_EQ(request.error, "") << c.line;
        EXPECT_EQ(request.url, c.url) << c.line;
        EXPECT_EQ(request.tlsName, c.name) << c.line;
    }
    EXPECT_FALSE(FormatNamesTlsName(RequestFormat::AclDefault()));
    EXPECT_FALSE(FormatNamesTlsName(RequestFormat::RewriteDefault()));
    // A line cut before the name does not fit, and keeps no name.
    RequestFormat format;
    std::string error;
    ASSERT_TRUE(format.Parse(P::ExternalAcl, "%ssl::>sni %URI", error));
    const RequestLine request = ParseRequestLine(std::string_view("1 www.casino.test"), format);
    EXPECT_NE(request.error, "");
    EXPECT_EQ(request.tlsName, "");
}

TEST(TlsName, AnUnjudgedRequestAnswersBlockedNotBrokenHelper)
{
    HostVerdict unconfigured;
    unconfigured.kind = HostVerdict::Kind::Unconfigured;
    unconfigured.message = "zype.conf: cannot read";
    EXPECT_EQ(SquidAclAnswer("4 ", unconfigured), "4 BH message=\"zype.conf: cannot read\"\n");
    BlockUnjudged(unconfigured);
    EXPECT_EQ(SquidAclAnswer("4 ", unconfigured),
              "4 OK message=\"filter unavailable: zype.conf: cannot read\" "
              "log=\"filter unavailable: zype.conf: cannot read\"\n");
    HostVerdict passes = Verdict(false, "whitelist");
    BlockUnjudged(passes);
    EXPECT_EQ(SquidAclAnswer("5 ", passes), "5 ERR message=\"whitelist\" log=\"whitelist\"\n");
}

} // namespace
