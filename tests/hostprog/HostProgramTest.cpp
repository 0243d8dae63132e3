// The pieces of zype-host that decide what is said: the option parser, the
// request line of Squid's protocols, the verdict in words, the answer writers
// and the description checks that the program reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "ZyPort/FileText.h"
#include "ZyPort/Idna.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"

#include <string>
#include <vector>

#include "Answers.h"
#include "ConfigChecks.h"
#include "ConfigSource.h"
#include "DefaultConfiguration.h"
#include "HostDescription.h"
#include "Options.h"
#include "RequestLine.h"
#include "StateFolder.h"
#include "StderrLine.h"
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
        // --check takes the helper's words and checks their format codes.
        {{"--check", "a.conf", "--squid-acl", "--format", "%SRC %un %URI", "--channel-ids"},
         true,
         HostMode::Check,
         "a.conf"},
        {{"--squid-acl", "--format", "%SCR %URI", "--check", "a.conf"},
         false,
         HostMode::Shell,
         "--format %SCR %URI: '%SCR' is no format code of Squid"},
        {{"--check", "a.conf", "--format", "%un %URI %DATA"},
         false,
         HostMode::Shell,
         "--format %un %URI %DATA: %DATA: zype-host reads"},
        {{"--check", "a.conf", "--squid-rewrite", "--format", "%>a/%>A %um"},
         false,
         HostMode::Shell,
         "--format %>a/%>A %um: '%um' is no format code of Squid"},
        {{"--check", "a.conf", "--squid-acl", "--squid-rewrite"},
         false,
         HostMode::Shell,
         "--squid-rewrite cannot be combined"},
        {{"--squid-acl", "--channel-ids", "--no-channel-ids"},
         false,
         HostMode::Shell,
         "--channel-ids and --no-channel-ids are given twice or both"},
        {{"--channel-ids"}, false, HostMode::Shell, "--channel-ids is used only with --squid"},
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
        {{"--format", "%URI"}, false, HostMode::Shell, "--format is used only with --squid"},
        {{"--fail-open"}, false, HostMode::Shell, "--fail-open is used only with --squid"},
        {{"--squid-acl", "--acl-fields", "--bypass-key", "k"}, true, HostMode::SquidAcl, ""},
        {{"--squid-rewrite", "--block-page", "http://b/", "--acl-fields"},
         false,
         HostMode::Shell,
         "--acl-fields is used only with --squid-acl"},
        {{"--bypass-key", "k", "http://x/"},
         false,
         HostMode::Shell,
         "--bypass-key is used only with --squid-acl or --squid-rewrite"},
        {{"--squid-acl", "--format", "%SRC"},
         false,
         HostMode::Shell,
         "--format %SRC: the format names no URL"},
        {{"--squid-acl", "--format", "%URI", "--format", "%URI"},
         false,
         HostMode::Shell,
         "--format is given twice"},
        {{"--squid-rewrite", "--block-page", "http://b/?u=%u", "--format", "%URI"},
         false,
         HostMode::Shell,
         "--format %URI: a rewrite line starts with the URL"},
        {{"--categories", "a", "--categories", "b"},
         false,
         HostMode::Shell,
         "--categories is given twice"},
        {{"--state-dir", "a", "--state-dir", "b"},
         false,
         HostMode::Shell,
         "--state-dir is given twice"},
        // A block page is an http or https URL whose every '%' starts a known code.
        {{"--squid-rewrite", "--block-page", "HTTPS://b.example/?u=%u&r=%r&c=%c&p=%%"},
         true,
         HostMode::SquidRewrite,
         ""},
        {{"--squid-rewrite", "--block-page", "http://b.example/?x=%q"},
         false,
         HostMode::Shell,
         "--block-page holds '%q'"},
        {{"--squid-rewrite", "--block-page", "http://b.example/100%"},
         false,
         HostMode::Shell,
         "--block-page holds '%'"},
        {{"--squid-rewrite", "--block-page", "blocked.html?u=%u"},
         false,
         HostMode::Shell,
         "--block-page needs an http:// or https:// URL"},
        {{"--squid-rewrite", "--block-page", "ftp://b.example/"},
         false,
         HostMode::Shell,
         "--block-page needs an http:// or https:// URL"},
        {{"--squid-rewrite", "--block-page", "http:///x"},
         false,
         HostMode::Shell,
         "--block-page needs an http:// or https:// URL"},
        {{"--squid-rewrite", "--block-page", "http://b.example/a b"},
         false,
         HostMode::Shell,
         "--block-page holds a blank"},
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
    EXPECT_EQ(options.format.text(), "%URI");
    EXPECT_FALSE(options.failOpen);
    ASSERT_TRUE(ParseHostOptions({"--format", "%SRC,%un,%URI", "--squid-acl", "--fail-open"},
                                 options, error));
    EXPECT_EQ(options.format.text(), "%SRC %un %URI");
    EXPECT_TRUE(options.failOpen);
    ASSERT_TRUE(
        ParseHostOptions({"--squid-rewrite", "--block-page", "http://b/?u=%u"}, options, error));
    EXPECT_EQ(options.format.text(), RequestFormat::kRewriteDefault);
    EXPECT_EQ(options.format.protocol(), RequestFormat::Protocol::Rewrite);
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

RequestFormat Format(RequestFormat::Protocol protocol, const char *text)
{
    RequestFormat format;
    std::string error;
    EXPECT_TRUE(format.Parse(protocol, text, error)) << text << ": " << error;
    return format;
}

TEST(RequestLine, ParsesFormatCodes)
{
    using P = RequestFormat::Protocol;
    const struct {
        P protocol;
        const char *text;
        const char *read; // the format as read, or the error's start
        bool ok;
    } cases[] = {
        {P::ExternalAcl, "%URI", "%URI", true},
        {P::ExternalAcl, "%SRC,%un,%URI", "%SRC %un %URI", true},
        {P::ExternalAcl, " %SRC , %un\t%>ru ", "%SRC %un %>ru", true},
        {P::ExternalAcl, "%>{X-Forwarded-For} %URI %03tu %%x", "%>{X-Forwarded-For} %URI %03tu %%x",
         true},
        {P::Rewrite, RequestFormat::kRewriteDefault, RequestFormat::kRewriteDefault, true},
        {P::Rewrite, "%SRC", "%SRC", true},
        {P::ExternalAcl, "%SRC %un", "the format names no URL", false},
        {P::ExternalAcl, "%URI %>ru", "the format names the URL twice", false},
        {P::ExternalAcl, "u=%URI", "%URI must stand alone in its word", false},
        {P::Rewrite, "%URI %un", "a rewrite line starts with the URL", false},
        {P::ExternalAcl, "%URI %un%>a", "%un and %>a need text between them", false},
        {P::ExternalAcl, "%URI %", "'%' is no format code", false},
        {P::ExternalAcl, "%URI %42", "'%42' is no format code", false},
        {P::ExternalAcl, "%URI %{Host", "'%{Host' is no format code", false},
        {P::ExternalAcl, "", "the format names no URL", false},
        // Codes that Squid does not know, and user codes that cannot be read back.
        {P::ExternalAcl, "%SCR %URI", "'%SCR' is no format code of Squid", false},
        {P::Rewrite, "%>a/%>A %um %>rm", "'%um' is no format code of Squid", false},
        {P::ExternalAcl, "%{Host}>h %>{Host} %<{Via} %ssl::>sni %03tu %URI",
         "%{Host}>h %>{Host} %<{Via} %ssl::>sni %03tu %URI", true},
        {P::ExternalAcl, "%USER_CERT_CN %note %URI", "%USER_CERT_CN %note %URI", true},
        {P::ExternalAcl, "%{Host}>x %URI", "'%{Host}>x' is no format code of Squid", false},
        {P::ExternalAcl, "%#un %URI", "%#un %URI", true},
        {P::ExternalAcl, "%\"un %URI", "%\"un: a user name is read raw (%un) or URL-escaped",
         false},
        {P::ExternalAcl, "%/LOGIN %URI", "%/LOGIN: a user name is read raw", false},
        {P::ExternalAcl, "%-20un %URI", "%-20un: a user name is read raw", false},
        {P::ExternalAcl, "%un %ul %URI", "two raw user codes cannot be told apart", false},
        {P::ExternalAcl, "%un %#ul %URI", "%un %#ul %URI", true},
        {P::ExternalAcl, "%URI %DATA", "%DATA: zype-host reads the acl's arguments", false},
    };
    for (const auto &c : cases) {
        RequestFormat format;
        std::string error;
        ASSERT_EQ(format.Parse(c.protocol, c.text, error), c.ok) << c.text << ": " << error;
        if (c.ok)
            EXPECT_EQ(format.text(), c.read) << c.text;
        else
            EXPECT_EQ(error.rfind(c.read, 0), 0u) << c.text << ": " << error;
    }
    EXPECT_EQ(RequestFormat::AclDefault().text(), "%URI");
    EXPECT_EQ(RequestFormat::RewriteDefault().text(), RequestFormat::kRewriteDefault);
}

TEST(RequestLine, ReadsEachWordByItsCode)
{
    using P = RequestFormat::Protocol;
    const RequestFormat uri = RequestFormat::AclDefault();
    const RequestFormat three = Format(P::ExternalAcl, "%SRC,%un,%URI");
    const RequestFormat extras = RequestFormat::RewriteDefault();
    const struct {
        const RequestFormat &format;
        const char *line;
        const char *channel;
        const char *url; // "" when the line does not fit
        const char *client;
        const char *user;
        const char *method;
        const char *error; // the start of the reason, "" when it fits
    } cases[] = {
        // External ACL: the values, then the acl's arguments ("-" when none).
        {uri, "0 http://a/%2e%2e/%00 -", "0 ", "http://a/%2e%2e/%00", "", "", "", ""},
        {uri, "http://a/", "", "http://a/", "", "", "", ""},
        {uri, "3 http://a/ arg1 arg2", "3 ", "http://a/", "", "", "", ""},
        // One blank separates; a tab is a byte of its word.
        {uri, " 3 http://a/ -", "", "", "", "", "", "'' does not fit %URI"},
        {uri, "3  http://a/ -", "3 ", "", "", "", "", "'' does not fit %URI"},
        {uri, "3\thttp://a/ -", "", "", "", "", "", "'3\thttp://a/' where"},
        {uri, "3 http://a/  -", "3 ", "", "", "", "", "the acl's arguments hold an empty word"},
        {uri, "7 bad.example:443 -", "7 ", "bad.example:443", "", "", "", ""},
        {uri, "7 [::1]:8443 -", "7 ", "[::1]:8443", "", "", "", ""},
        {uri, "0 alice http://bad.example/", "0 ", "", "", "", "",
         "'alice' where the format (%URI) has the URL is neither"},
        {uri, "0 - -", "0 ", "", "", "", "", "'-' where the format"},
        {uri, "0 2001:db8::1 -", "0 ", "", "", "", "", "'2001:db8::1' where"},
        {uri, "0 ://x -", "0 ", "", "", "", "", "'://x' where"},
        {uri, "0 1http://x/ -", "0 ", "", "", "", "", "'1http://x/' where"},
        {uri, "0 http:// -", "0 ", "", "", "", "", "'http://' where"},
        {uri, "3", "3 ", "", "", "", "", "the line has 0 values where the format (%URI) has 1"},
        {uri, "", "", "", "", "", "", "the line has 0 values"},
        {uri, "12a http://a/", "", "", "", "", "", "'12a' where"},
        {three, "5 127.0.0.1 alice http://a/ -", "5 ", "http://a/", "127.0.0.1", "alice", "", ""},
        {three, "5 ::1 - http://a/ -", "5 ", "http://a/", "::1", "", "", ""},
        {three, "5 http://a/", "5 ", "", "", "", "",
         "the line has 1 value where the format (%SRC %un %URI) has 3"},
        {three, "5 127.0.0.1 alice bob -", "5 ", "", "", "", "", "'bob' where"},
        // url_rewrite: the URL, then exactly the extras.
        {extras, "0 http://a/?q 127.0.0.1/- alice GET myip=127.0.0.1 myport=3128", "0 ",
         "http://a/?q", "127.0.0.1", "alice", "GET", ""},
        {extras, "bad.example:443 ::1/- - CONNECT myip=::1 myport=3128", "", "bad.example:443",
         "::1", "", "CONNECT", ""},
        {extras, "0 http://a/ 127.0.0.1/- - GET", "0 ", "", "", "", "",
         "the line has 4 values where the format (URL %>a/%>A %un %>rm myip=%la myport=%lp) "
         "has 6"},
        {extras, "0 http://a/ 127.0.0.1/- - GET myip=127.0.0.1 myport=3128 x", "0 ", "", "", "", "",
         "the line has 7 values"},
        {extras, "0 http://a/ 127.0.0.1 - GET myip=127.0.0.1 myport=3128", "0 ", "", "", "", "",
         "'127.0.0.1' does not fit %>a/%>A"},
        {extras, "0 http://a/ 127.0.0.1/- - GET ip=127.0.0.1 myport=3128", "0 ", "", "", "", "",
         "'ip=127.0.0.1' does not fit myip=%la"},
        {extras, "0 alice 127.0.0.1/- - GET myip=127.0.0.1 myport=3128", "0 ", "", "", "", "",
         "'alice' where the format (URL %>a/%>A"},
    };
    for (const auto &c : cases) {
        const RequestLine request = ParseRequestLine(c.line, c.format);
        EXPECT_EQ(request.channel, c.channel) << c.line;
        EXPECT_EQ(request.url, c.url) << c.line;
        EXPECT_EQ(request.client, c.client) << c.line;
        EXPECT_EQ(request.user, c.user) << c.line;
        EXPECT_EQ(request.method, c.method) << c.line;
        if (*c.error == '\0')
            EXPECT_EQ(request.error, "") << c.line;
        else
            EXPECT_EQ(request.error.rfind(c.error, 0), 0u) << c.line << ": " << request.error;
    }
    const RequestLine request = ParseRequestLine(
        "9 http://a/ 10.0.0.1/host.example - GET myip=127.0.0.1 myport=3128", extras);
    EXPECT_EQ(request.myAddress, "127.0.0.1");
    EXPECT_EQ(request.myPort, "3128");
    const std::vector<std::pair<std::string_view, std::string_view>> values = {
        {"URL", "http://a/"}, {"%>a", "10.0.0.1"},  {"%>A", "host.example"}, {"%un", ""},
        {"%>rm", "GET"},      {"%la", "127.0.0.1"}, {"%lp", "3128"}};
    EXPECT_EQ(request.values, values);
    const std::string longWord(300, 'x');
    const std::string longLine = "1 " + longWord + " -";
    const RequestLine cut = ParseRequestLine(longLine, uri);
    EXPECT_EQ(cut.error.rfind("'" + longWord.substr(0, 80) + "...' where", 0), 0u) << cut.error;
}

// Lines as a hostile or broken proxy may send them, read by one RequestLine
// reused from line to line as the helper does: each gives what a fresh parse
// gives, and nothing of an earlier line is left in it.
TEST(RequestLine, ReadsHostileLinesAloneAndInTurn)
{
    using namespace std::string_literals;
    const RequestFormat four = Format(RequestFormat::Protocol::ExternalAcl, "%URI %>a %un %>rm");
    const RequestFormat extras = RequestFormat::RewriteDefault();
    const std::string longUrl = "http://" + std::string(5000, 'x') + ".example/";
    const struct {
        const RequestFormat &format;
        std::string line;
        std::string url, client, user, method;
        const char *error; // the start of the reason, "" when it fits
    } cases[] = {
        {four, "1 http://a/ 10.0.0.1 alice GET", "http://a/", "10.0.0.1", "alice", "GET", ""},
        // A raw NUL is a byte of its word, not a blank: the word is kept whole.
        {four, "http://a/\0b ::1 - GET"s, "http://a/\0b"s, "::1", "", "GET", ""},
        {four, "2\0 http://a/ ::1 - GET"s, "", "", "", "", "'2"},
        {four, "http://a/\"x\"\\ 1.2.3.4 %22bob%00 \"GET\"", "http://a/\"x\"\\", "1.2.3.4",
         "%22bob%00", "\"GET\"", ""},
        {four, "3 " + longUrl + " - - - -", longUrl, "", "", "", ""},
        // A raw tab is a byte of the URL, which the filter blocks as invalid.
        {four, "3 " + longUrl + "\t- - - -", longUrl + "\t-", "", "", "", ""},
        {four, "4 http://a/ 10.0.0.1 alice", "", "", "", "", "the line has 3 values"},
        {four, "4 - 10.0.0.1 alice GET", "", "", "", "", "'-' where the format"},
        {four, std::string(3000, '7') + " x", "", "", "", "", "the line has 1 value where"},
        {four, "", "", "", "", "", "the line has 0 values"},
        {extras, "0 http://a/ 10.0.0.1/- - GET myip=127.0.0.1 myport=3128", "http://a/", "10.0.0.1",
         "", "GET", ""},
        {extras, "0 http://a/ 10.0.0.1/- - GET myip=127.0.0.1 myport=3128 -", "", "", "", "",
         "the line has 7 values"},
        {extras, "0 http://a/ 10.0.0.1 - GET myip=127.0.0.1", "", "", "", "",
         "the line has 5 values"},
        {extras, "0 http://a/ 10.0.0.1 - GET myip=127.0.0.1 port=3128", "", "", "", "",
         "'10.0.0.1' does not fit %>a/%>A"},
        {extras, "0 http://a/ ::1/- - GET myip=::1 port=3128", "", "", "", "",
         "'port=3128' does not fit myport=%lp"},
    };
    RequestLine reused;
    for (int round = 0; round < 2; ++round) {
        for (const auto &c : cases) {
            const RequestLine fresh = ParseRequestLine(c.line, c.format);
            EXPECT_EQ(ParseRequestLine(c.line, c.format, reused), fresh.error.empty()) << c.line;
            for (const RequestLine *request : {&fresh, static_cast<const RequestLine *>(&reused)}) {
                EXPECT_EQ(request->url, c.url) << c.line;
                EXPECT_EQ(request->client, c.client) << c.line;
                EXPECT_EQ(request->user, c.user) << c.line;
                EXPECT_EQ(request->method, c.method) << c.line;
                EXPECT_EQ(request->error.rfind(c.error, 0), 0u) << c.line << ": " << request->error;
                EXPECT_EQ(request->error.empty(), *c.error == '\0') << c.line;
            }
            EXPECT_EQ(reused.channel, fresh.channel) << c.line;
            EXPECT_EQ(reused.values, fresh.values) << c.line;
        }
    }
    // A blank at each place from the word's second byte to its eighteenth
    // (over two of the eight-byte steps): the word ends exactly there; a tab
    // does not end it.
    for (size_t at = 1; at <= 17; ++at) {
        for (const char blank : {' ', '\t'}) {
            std::string line = "http://" + std::string(24, 'y') + " x";
            line[at + 6] = blank;
            const RequestLine request = ParseRequestLine(line, RequestFormat::AclDefault());
            const std::string url = blank == ' ' ? line.substr(0, at + 6) : line.substr(0, 31);
            EXPECT_EQ(request.url, IsRequestUrl(url) ? url : "") << at << ": " << request.error;
        }
    }
}

RequestFormat WithIds(RequestFormat format, RequestFormat::ChannelIds ids)
{
    format.SetChannelIds(ids);
    return format;
}

// Whether the first word is a channel ID: by the option where it is given,
// else by the line, which tells only when it fits one way alone. The look of
// the word never decides: a user named 1001 is a user.
TEST(RequestLine, ReadsAChannelIdOnlyWhereSquidSendsOne)
{
    using P = RequestFormat::Protocol;
    using Ids = RequestFormat::ChannelIds;
    const RequestFormat userUri = Format(P::ExternalAcl, "%#un %URI");
    const RequestFormat rawUserUri = Format(P::ExternalAcl, "%un %URI");
    const RequestFormat srcUserUri = Format(P::ExternalAcl, "%SRC %un %URI");
    const RequestFormat extras = RequestFormat::RewriteDefault();
    const RequestFormat method = Format(P::Rewrite, "%>rm");
    const struct {
        RequestFormat format;
        const char *line;
        const char *channel;
        const char *user;  // "" when the line does not fit
        const char *error; // the start of the reason, "" when it fits
    } cases[] = {
        // The line tells.
        {rawUserUri, "1001 http://a/ -", "", "1001", ""},
        {userUri, "1001 http://a/ -", "", "1001", ""},
        {rawUserUri, "7 1001 http://a/ -", "7 ", "1001", ""},
        {method, "http://a/ GET", "", "", ""},
        {method, "7 http://a/ GET", "7 ", "", ""},
        {extras, "7 http://a/ 10.0.0.1/- 1001 GET myip=::1 myport=3128", "7 ", "1001", ""},
        // Both ways fit: not judged, whatever the first word looks like.
        {userUri, "5 http://a/ http://b/ -", "5 ", "",
         "the line fits the format (%#un %URI) with a channel ID and without one"},
        {srcUserUri, "5 10.0.0.1 1001 http://a/ -", "5 ", "1001", ""},
        // The option decides.
        {WithIds(rawUserUri, Ids::Never), "1001 http://a/ -", "", "1001", ""},
        {WithIds(rawUserUri, Ids::Always), "1001 http://a/ -", "1001 ", "",
         "the line has 2 values where the format (%un %URI) has 2 and the acl's '-' one more"},
        {WithIds(userUri, Ids::Always), "5 http://a/ http://b/ -", "5 ", "http://a/", ""},
        {WithIds(userUri, Ids::Never), "5 http://a/ http://b/ -", "", "5", ""},
        {WithIds(userUri, Ids::Always), "x http://a/ -", "", "", "'x' is no channel ID"},
        {WithIds(method, Ids::Never), "7 http://a/ GET", "", "",
         "the line has 3 values where the format (URL %>rm) has 2"},
        {WithIds(method, Ids::Always), "http://a/ GET", "", "", "'http://a/' is no channel ID"},
    };
    for (const auto &c : cases) {
        const RequestLine request = ParseRequestLine(c.line, c.format);
        EXPECT_EQ(request.channel, c.channel) << c.line;
        EXPECT_EQ(UserName(request), c.user) << c.line;
        EXPECT_EQ(request.error.rfind(c.error, 0), 0u) << c.line << ": " << request.error;
        EXPECT_EQ(request.error.empty(), *c.error == '\0') << c.line << ": " << request.error;
    }
}

// User names as Squid 5.7 sends them (measured with basic authentication):
// %un raw, blanks, quotes, "%" and bytes from 0x80 as they are; %#un escaped,
// "%" as %25. The name read is exactly the name authenticated, and no escape
// that Squid did not make, no blank at an end, reads as another name.
TEST(RequestLine, ReadsUserNamesAsAuthenticated)
{
    using P = RequestFormat::Protocol;
    using Ids = RequestFormat::ChannelIds;
    const RequestFormat raw = WithIds(Format(P::ExternalAcl, "%un %URI"), Ids::Always);
    const RequestFormat rawLast = WithIds(Format(P::ExternalAcl, "%URI %un"), Ids::Never);
    const RequestFormat rawOwn = Format(P::ExternalAcl, "%SRC %un %URI");
    const RequestFormat escaped = Format(P::ExternalAcl, "%#un %URI");
    const RequestFormat extras = WithIds(RequestFormat::RewriteDefault(), Ids::Always);
    const RequestFormat extrasOwn = RequestFormat::RewriteDefault();
    const struct {
        const RequestFormat &format;
        const char *line;
        const char *user; // "" when the line does not fit
        const char *error;
    } cases[] = {
        {raw, "1 ann%61 http://a/ -", "ann%61", ""},
        {raw, "1 bob%20x http://a/ -", "bob%20x", ""},
        {raw, "1 bob x http://a/ -", "bob x", ""},
        {raw, "1 anna  http://a/ -", "anna ", ""},
        {raw, "1  anna http://a/ -", " anna", ""},
        {raw, "1 q\"uote s'q back\\slash http://a/ -", "q\"uote s'q back\\slash", ""},
        {raw, "1 \xC3\xBCn\xC3\xAF http://a/ -", "\xC3\xBCn\xC3\xAF", ""},
        {raw, "1 tab\tx http://a/ -", "tab\tx", ""},
        {raw, "1 x http://a/ -", "x", ""},
        {raw, "1 - http://a/ -", "", ""},
        {raw, "1 bob x http://a/ arg", "",
         "the line does not end with the '-' of an acl without arguments"},
        {rawLast, "http://a/ bob x -", "bob x", ""},
        {rawLast, "http://a/ anna  -", "anna ", ""},
        {extras, "1 http://a/ ::1/- bob  x GET myip=::1 myport=3128", "bob  x", ""},
        {extras, "1 http://a/ ::1/-  anna GET myip=::1 myport=3128", " anna", ""},
        // Without the option a raw name is one word: a blank in it, or at an
        // end, makes the line unfit rather than another name.
        {rawOwn, "10.0.0.1 anna  http://a/ -", "", "'' does not fit %URI"},
        {rawOwn, "10.0.0.1 bob x http://a/ -", "", "'x' where the format"},
        {extrasOwn, "1 http://a/ ::1/- anna  GET myip=::1 myport=3128", "",
         "the line has 7 values"},
        // Squid escapes: decoded once, so %2561 is the name "%61".
        {escaped, "ann%2561 http://a/ -", "ann%61", ""},
        {escaped, "bob%20x http://a/ -", "bob x", ""},
        {escaped, "anna%20 http://a/ -", "anna ", ""},
        {escaped, "per%25 http://a/ -", "per%", ""},
        {escaped, "%C3%BCn%C3%AF http://a/ -", "\xC3\xBCn\xC3\xAF", ""},
        {escaped, "x+y http://a/ -", "x+y", ""},
    };
    for (const auto &c : cases) {
        const RequestLine request = ParseRequestLine(c.line, c.format);
        EXPECT_EQ(UserName(request), c.user) << c.line;
        EXPECT_EQ(request.error.rfind(c.error, 0), 0u) << c.line << ": " << request.error;
        EXPECT_EQ(request.error.empty(), *c.error == '\0') << c.line << ": " << request.error;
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
        // A pass with "ER": with error mode 0 a failed rating or a code no
        // category names (dwNotifyAll), which the record does not tell apart.
        {Judged(0, 0, "ER"), "http://a/", false, "no category or rating failed",
         "no category the configuration names, or the rating failed (dwErrMode = 1 tells them "
         "apart), not blocked"},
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
    // With error mode 1 a failed rating blocks: a pass with "ER" was rated
    // with no category the configuration names ("5A", none at all).
    CHostConfiguration blocking = Leisure();
    blocking.m_main.dwErrMode = 1;
    HostVerdict uncovered = Judged(0, 0, "ER");
    DescribeVerdict(uncovered, blocking, "http://a/");
    EXPECT_FALSE(uncovered.block);
    EXPECT_EQ(uncovered.reason, "no category");
    EXPECT_EQ(uncovered.message, "no category the configuration names, not blocked");
    HostVerdict failed = Judged(1, 0, "ER");
    DescribeVerdict(failed, blocking, "http://a/");
    EXPECT_EQ(failed.reason, "rating failed");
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
              "OK status=302 url=\"http://127.0.0.1/b?c=&r=filter%20unavailable&u=http%3A%2F%2Fa%2F"
              "&x=%x%\" message=\"filter unavailable: engine error -14\" log=\"filter "
              "unavailable: engine error -14\"\n");
    EXPECT_EQ(SquidRewriteAnswer("", failed, page, "http://a/", true),
              "BH message=\"engine error -14\"\n");
    EXPECT_EQ(SquidRewriteAnswer("", block, page, "http://a/", true),
              SquidRewriteAnswer("", block, page, "http://a/"));
    EXPECT_EQ(SquidAclAnswer("2 ", failed, true), "2 ERR message=\"filter unavailable: engine "
                                                  "error -14\" log=\"filter unavailable: engine "
                                                  "error -14\"\n");
    EXPECT_EQ(SquidAclAnswer("", tooLong, true), SquidAclAnswer("", tooLong));
    EXPECT_EQ(ShellLine(block, "http://a/"),
              "BLOCK category 4A Gambling, group 01 Leisure http://a/\n");
    EXPECT_EQ(ShellLine(failed, "http://a/"), "ERROR engine error -14 http://a/\n");
    EXPECT_EQ(SquidQuote("a\"b\\c\nd"), "\"a\\\"b\\\\c d\"");
    EXPECT_EQ(JsonLine(failed, "http://a/\"\x01"),
              "{\"url\":\"http://a/\\\"\\u0001\",\"verdict\":\"ERROR\",\"reason\":\"engine "
              "error\",\"message\":\"engine error -14\",\"code\":-14}\n");
    EXPECT_EQ(BlockPageUrl("%%u%u%", "a b", "", ""), "%ua%20b%");
    // A list or default-block decision names no category on the block page,
    // whatever code the record holds.
    const char *codePage = "http://127.0.0.1/b?c=%c";
    for (const auto &[record, url] : {std::pair{Judged(1, 1, "ER"), "http://127.0.0.1/b?c="},
                                      std::pair{Judged(1, 1, "UD", 1), "http://127.0.0.1/b?c="},
                                      std::pair{Judged(1, 4, "4A"), "http://127.0.0.1/b?c=4A"}}) {
        HostVerdict listed = record;
        DescribeVerdict(listed, config, "http://a/");
        const std::string answer = SquidRewriteAnswer("", listed, codePage, "http://a/");
        EXPECT_EQ(answer.rfind(std::string("OK status=302 url=\"") + url + "\"", 0), 0u) << answer;
    }
}

TEST(Answers, FillEveryCodeOfTheBlockPage)
{
    const CHostConfiguration config = Leisure();
    HostVerdict block = Judged(1, 4, "4A");
    DescribeVerdict(block, config, "http://a/");
    std::snprintf(block.record.szCategoryName, sizeof block.record.szCategoryName, "Gam bling");
    block.policy = "pupils";
    const char *page = "http://b/?a=%a&i=%i&p=%p&n=%n&c=%c&u=%u&q=%q";
    EXPECT_EQ(SquidRewriteAnswer("", block, page, "http://a/", false, "10.0.0.7", "al ice")
                  .rfind("OK status=302 url=\"http://b/?a=10.0.0.7&i=al%20ice&p=pupils"
                         "&n=Gam%20bling&c=4A&u=http%3A%2F%2Fa%2F&q=%q\" ",
                         0),
              0u);
    // Without a policy, client or user the codes are empty.
    block.policy.reset();
    EXPECT_EQ(SquidRewriteAnswer("", block, "/?p=%p&a=%a&i=%i", "http://a/").substr(0, 34),
              "OK status=302 url=\"/?p=&a=&i=\" mes");
}

TEST(Answers, CarryTheBlockPagesFieldsForDenyInfo)
{
    const CHostConfiguration config = Leisure();
    HostVerdict block = Judged(1, 4, "4A");
    DescribeVerdict(block, config, "http://a/");
    block.policy = "pupils";
    const std::string words = "log=\"category 4A Gambling, group 01 Leisure\"\n";
    std::string out;
    // Hostile bytes of the URL and the user stay escaped: no quote, blank or
    // line break reaches the answer, and ";" parts the fields.
    const std::string query = BlockPageQuery(block, "http://a/\"q;x=1\r\n", "10.0.0.7", "al;ice");
    EXPECT_EQ(query, "policy=pupils;reason=category;code=4A;category=from%20the%20record;"
                     "url=http%3A%2F%2Fa%2F%22q%3Bx%3D1%0D%0A;client=10.0.0.7;user=al%3Bice");
    AppendSquidAclFieldsAnswer(out, "3 ", block, query, "pupils/Gambling/-", false);
    EXPECT_EQ(out, "3 OK message=\"" + query + "\" " + words.substr(0, words.size() - 1) +
                       " block_rule=\"pupils/Gambling/-\"\n");
    // A URL past 1024 bytes is cut for the page.
    EXPECT_NE(BlockPageQuery(block, "http://a/" + std::string(3000, 'x'), "", "")
                  .find(";url=http%3A%2F%2Fa%2F" + std::string(1024 - 9, 'x') + ";client="),
              std::string::npos);
    // A pass is answered as always; one that could not be judged is BH (its
    // page says "filter unavailable"), or with --fail-open passes.
    HostVerdict pass = Judged(0, 1, "");
    DescribeVerdict(pass, config, "http://a/");
    out.clear();
    AppendSquidAclFieldsAnswer(out, "", pass, "x=1", "r", false);
    EXPECT_EQ(out, SquidAclAnswer("", pass));
    HostVerdict failed;
    failed.kind = HostVerdict::Kind::EngineError;
    failed.code = -14;
    DescribeVerdict(failed, config, "http://a/");
    out.clear();
    AppendSquidAclFieldsAnswer(out, "", failed, BlockPageQuery(failed, "http://a/", "", ""), "r",
                               false);
    EXPECT_EQ(out, "BH message=\"reason=filter%20unavailable;url=http%3A%2F%2Fa%2F\" "
                   "log=\"filter unavailable: engine error -14\"\n");
    out.clear();
    AppendSquidAclFieldsAnswer(out, "", failed, "x", "r", true);
    EXPECT_EQ(out, SquidAclAnswer("", failed, true));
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

// A list entry's Unicode host is handed over in the ASCII form that browsers
// send (IDNA 2008, non-transitional: ß stays ß), with a note per entry; the
// rest of the entry, ASCII labels and "*" stay as written; a host with no
// ASCII form is an error.
TEST(HostDescription, WritesUnicodeHostsInTheirAsciiForm)
{
    const struct {
        const char *entry;
        const char *handed;  // "" when refused
        const char *error;   // the start of the reason after "line 3: "
        bool sharpS = false; // refused where the system converts the transitional way
    } cases[] = {
        {"*://stra\xC3\x9F"
         "e.example/*",
         "*://xn--strae-oqa.example/*", "", true},
        {"*://STRA\xC3\x9F"
         "E.example:*/*",
         "*://xn--strae-oqa.example:*/*", "", true},
        {"http://*.b\xC3\xBC"
         "cher.example:8080/\xC3\xBC",
         "http://*.xn--bcher-kva.example:8080/\xC3\xBC", ""},
        {"http://u@b\xC3\xBC"
         "cher.example/",
         "http://u@xn--bcher-kva.example/", ""},
        {"*.b\xC3\xBC"
         "cher.example/*",
         "*.xn--bcher-kva.example/*", ""},
        {"*://ok.example/\xC3\xBC", "*://ok.example/\xC3\xBC", ""},
        {"*://[2001:db8::1]/*", "*://[2001:db8::1]/*", ""},
        {"*://a\xFF"
         "b.example/*",
         "",
         "list entry '*://a\xFF"
         "b.example/*': the host label"},
        {"*://a*\xC3\xBC.example/*", "",
         "list entry '*://a*\xC3\xBC.example/*': the host label 'a*"},
    };
    std::string ignored;
    const bool nonTransitional = ZyPort::HostToAscii("stra\xC3\x9F"
                                                     "e",
                                                     ignored, ignored);
    for (const auto &c : cases) {
        const std::string text = std::string("[main]\n[blacklist]\n") + c.entry + "\n";
        CHostConfiguration config;
        std::string error;
        std::vector<std::string> warnings;
        const bool ok = ParseHostDescription(text, config, &error, &warnings);
        const bool refused = *c.handed == '\0' || (c.sharpS && !nonTransitional);
        ASSERT_EQ(ok, !refused) << c.entry << ": " << error;
        if (!ok) {
            const std::string reason =
                *c.handed != '\0' ? "list entry '" + std::string(c.entry) + "': the host label"
                                  : c.error;
            EXPECT_EQ(error.rfind("line 3: " + reason, 0), 0u) << error;
            continue;
        }
        ASSERT_EQ(config.m_vecBlacklist.size(), 1u);
        EXPECT_EQ(config.m_vecBlacklist.front(), c.handed) << c.entry;
        const bool changed = std::string(c.entry) != c.handed;
        const std::vector<std::string> notes =
            changed ? std::vector<std::string>{std::string("line 3: note: list entry '") + c.entry +
                                               "' is matched as '" + c.handed +
                                               "', its host's ASCII form that browsers send"}
                    : std::vector<std::string>{};
        EXPECT_EQ(warnings, notes) << c.entry;
    }
}

// What --check advises beyond a load's warnings: blacklist sites covered on
// their default port only, in one line with their count (an entry with ":*"
// for the same host covers them), and ratings on while a failed one passes.
TEST(ConfigChecks, AdviseOnPortsAndFailedRatings)
{
    const struct {
        const char *description;
        std::vector<std::string> advice;
    } cases[] = {
        {"[main]\ndwEnableServerLookup = 0\n[blacklist]\n*://bad.example/*\n"
         "*://bad.example:*/*\nhttp://x.example:8080/*\n*://[2001:db8::1]:*/*\n",
         {}},
        {"[main]\ndwEnableServerLookup = 0\n[blacklist]\nhttp://bad.example/*\n"
         "*.ads.example/*\n*://ok.example/*\n*://ok.example:*/*\nhttp://u@[2001:db8::1]/x\n",
         {"warning: 3 blacklist entries cover their sites on the default port only, the port "
          "being part of the site: 'http://bad.example/*' does not cover the site on port 8080, "
          "which Squid's Safe_ports allow; add 'http://bad.example:*/*' beside it to cover "
          "every port"}},
        {"[main]\ndwEnableServerLookup = 0\n[blacklist]\n*.ads.example/*\n",
         {"warning: 1 blacklist entry covers its site on the default port only, the port being "
          "part of the site: '*.ads.example/*' does not cover the site on port 8080, which "
          "Squid's Safe_ports allow; add '*.ads.example:*/*' beside it to cover every port"}},
        {"[main]\ndwEnableServerLookup = 1\ndwErrMode = 1\n", {}},
        {"[main]\ndwEnableServerLookup = 1\n",
         {"warning: dwErrMode = 0 while dwEnableServerLookup = 1: when the rating service "
          "cannot answer, every URL it should rate passes as 'rating failed' (set dwErrMode = 1 "
          "to block it)"}},
    };
    for (const auto &c : cases) {
        CHostConfiguration config;
        std::string error;
        ASSERT_TRUE(ParseHostDescription(c.description, config, &error)) << error;
        ConfigFindings findings;
        CheckDescriptionAdvice(config, findings);
        EXPECT_EQ(findings.warnings, c.advice) << c.description;
        EXPECT_TRUE(findings.errors.empty());
    }
    // The packaged configuration gets no advice.
    CHostConfiguration packaged;
    std::string error;
    ASSERT_TRUE(ParseHostDescription(kDefaultDescription, packaged, &error)) << error;
    EXPECT_EQ(packaged.m_main.dwErrMode, 1u);
    ConfigFindings findings;
    CheckDescriptionAdvice(packaged, findings);
    EXPECT_TRUE(findings.warnings.empty()) << findings.warnings.front();
}

// A configuration is whole or refused, and every setting that blocks less
// than it says is an error; what is legal but rarely meant is a warning.
TEST(ConfigChecks, RefuseWhatBlocksLessThanWritten)
{
    const std::string head = "[main]\ndwMode = 0\ndwEnableServerLookup = 1\n"
                             "dwEnableCategoryChk = 1\n";
    const std::string tables = "[categories]\n4A = Gambling\n27 = Malware\n"
                               "[groups]\n01 = Leisure | 4A\n02 = Security | 27,L1\n";
    const struct {
        std::string text;
        const char *error;   // start of the first error after "t.conf: "; empty: loads
        const char *warning; // start of a warning after "t.conf: "; empty: none
    } cases[] = {
        {head + "szBlockCategoryGroups = 01,02\n" + tables, "", ""},
        {"", "holds no settings", ""},
        {"\n  \n# comment\n; comment\n", "holds no settings", ""},
        {"[blacklist]\n*://bad.example/*\n", "has no [main] section", ""},
        {head + tables + "[blacklist]\n*://bad.exa", "its last line has no line end", ""},
        {head + "szBlockCategoryGroups = 1\n" + tables,
         "szBlockCategoryGroups names group '1', which [groups] does not define (defined: 01, "
         "02)",
         ""},
        {head + "szBlockCategoryGroups = 03\n" + tables, "szBlockCategoryGroups names group '03'",
         ""},
        {head + "szBlockCategoryGroups = 01,\n" + tables,
         "szBlockCategoryGroups holds an empty item", ""},
        {head + "szBlockCategoryGroups = 01\n" + tables + "03 = Other | 4A,ZZ\n",
         "group 03 names category 'ZZ', which [categories] does not define", ""},
        {head + "szBlockCategoryGroups = 01\n" + tables + "03 = Other | gambling\n",
         "group 03 names category 'gambling'", ""},
        {head + "szBlockCategoryGroups = 01\n" + tables + "[categories]\nZZ = Made up\n",
         "[categories] code 'ZZ' is neither two hexadecimal digits", ""},
        {head + "szBlockCategoryGroups = 01\n" + tables + "001 = Long | 4A\n",
         "[groups] id '001' is malformed", ""},
        {"[main]\nszBlockCategoryGroups = 01\n" + tables,
         "szBlockCategoryGroups = 01 blocks nothing while dwEnableCategoryChk = 0", ""},
        {head + "dwEnablePhishChk = 1\nszBlockPhishCategoryGrps = 02\n" + tables, "", ""},
        {head + "dwEnablePhishChk = 1\nszBlockPhishCategoryGrps = 3\n" + tables,
         "szBlockPhishCategoryGrps names group '3'", ""},
        {head + "szBlockPhishCategoryGrps = 02\n" + tables,
         "szBlockPhishCategoryGrps = 02 blocks nothing while dwEnablePhishChk = 0", ""},
        {"[main]\ndwEnableCategoryChk = 1\nszBlockCategoryGroups = 01\n" + tables, "",
         "szBlockCategoryGroups = 01 while dwEnableServerLookup = 0: no URL is rated"},
        {"[main]\nszExclusionExtensions = jpg,css\n[blacklist]\n*://bad.example/*\n", "",
         "szExclusionExtensions = jpg,css passes every URL that ends in one of them before the "
         "lists and the rating, on blocked sites too"},
        {"[main]\nszExclusionExtensions = jpg\n[whitelist]\n*://good.example/*\n", "", ""},
        {head + "szBlockCategoryGroups = 01\n" + tables + "[groupvalues]\n1 = 01,09\n", "",
         "group value 1 names group '09', which [groups] does not define"},
    };
    for (const auto &c : cases) {
        const LoadedConfiguration loaded = ParseConfigurationText(c.text, "t.conf");
        const std::string error = c.error;
        EXPECT_EQ(loaded.ok, error.empty()) << c.text << "\n" << loaded.error;
        if (!error.empty()) {
            EXPECT_EQ(loaded.error.rfind("t.conf: " + error, 0), 0u) << loaded.error;
        }
        const std::string warning = c.warning;
        if (warning.empty()) {
            EXPECT_TRUE(loaded.warnings.empty()) << c.text << "\n" << loaded.warnings.front();
        } else {
            ASSERT_EQ(loaded.warnings.size(), 1u) << c.text;
            EXPECT_EQ(loaded.warnings.front().rfind("t.conf: " + warning, 0), 0u)
                << loaded.warnings.front();
        }
    }
}

// A changed file is read once it held still from one look to the next; a
// hang-up reads it at once; a refused text leaves the rules and the last-good
// copy as they were.
TEST(ConfigSource, ReloadsOnlyWholeTextsThatHeldStill)
{
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("hostprog_source_" + std::to_string(ZyPort::GetProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string path = (folder / "live.conf").string();
    const auto write = [&path](const std::string &text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    };
    const auto rules = [](int n) {
        std::string text = "[main]\ndwMode = 0\n[blacklist]\n";
        for (int i = 0; i < n; ++i)
            text += "*://site" + std::to_string(i) + ".example/*\n";
        return text;
    };
    UseStateFolder((folder / "state").string());
    write(rules(1));
    std::vector<std::string> said;
    ConfigSource source(
        path, "", [&said](const std::string &line) { said.push_back(line); }, true);
    ASSERT_TRUE(source.Start()) << (said.empty() ? "" : said.back());
    const auto copy = [&source] {
        std::string text, reason;
        ZyPort::ReadStateTextFile(source.LastGoodPath(), 1u << 20, text, reason);
        return text;
    };
    EXPECT_EQ(copy(), rules(1));
    uint32_t now = 0;
    EXPECT_FALSE(source.Poll(false, now)); // the first look: unchanged

    write(rules(2));
    EXPECT_FALSE(source.Poll(false, now += 1000)) << "read while it may still be written";
    write(rules(3));
    EXPECT_FALSE(source.Poll(false, now += 1000)) << "changed again since the last look";
    EXPECT_FALSE(source.Poll(false, now += 500)) << "looked at within a second";
    EXPECT_TRUE(source.Poll(false, now += 500));
    EXPECT_EQ(source.Current().m_vecBlacklist.size(), 3u);
    EXPECT_EQ(copy(), rules(3));

    write(rules(4));
    EXPECT_TRUE(source.Poll(true, now += 10)) << "a hang-up reads at once";
    EXPECT_EQ(source.Current().m_vecBlacklist.size(), 4u);

    for (const std::string &bad : {std::string(), rules(5).substr(0, rules(5).size() - 3)}) {
        write(bad);
        EXPECT_FALSE(source.Poll(true, now += 10));
        EXPECT_FALSE(source.Poll(false, now += 1000));
        EXPECT_FALSE(source.Poll(false, now += 1000));
        EXPECT_TRUE(source.Serving());
        EXPECT_EQ(source.Current().m_vecBlacklist.size(), 4u);
        EXPECT_EQ(copy(), rules(4)) << "a refused text never becomes the last-good copy";
    }
    UseStateFolder("");
    fs::remove_all(folder);
}

TEST(StateFolder, LiesBesideThePrefixAndNamesEachConfiguration)
{
    if (ZyPort::PathSeparator() == '/') {
        EXPECT_EQ(DefaultStateFolder("/usr/bin/zype-host"), "/var/lib/zype");
        EXPECT_EQ(DefaultStateFolder("/opt/zype/bin/zype-host"), "/opt/zype/var/lib/zype");
        EXPECT_EQ(DefaultStateFolder("/work/build/linux/bin/zype-host"),
                  "/work/build/linux/var/lib/zype");
    }
    UseStateFolder("state");
    const std::string a = StateFileFor("/etc/zype/zype.conf", ".last-good");
    const std::string b = StateFileFor("/etc/other/zype.conf", ".last-good");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(std::string("state") + ZyPort::PathSeparator() + "zype.conf.", 0), 0u) << a;
    EXPECT_EQ(a.size(), std::string("state/zype.conf.12345678.last-good").size()) << a;
    EXPECT_EQ(StateFileFor("/etc/zype/zype.conf", ".last-good"), a);
    UseStateFolder("");
}

TEST(StderrLine, StartsWithTheTimeInIso8601)
{
    using namespace std::chrono;
    const sys_days day{year{2026} / 12 / 5};
    EXPECT_EQ(IsoTime(day + hours{6} + minutes{3} + seconds{7} + milliseconds{23}),
              "2026-12-05T06:03:07.023Z");
    EXPECT_EQ(IsoTime(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}

} // namespace
