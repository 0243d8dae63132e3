#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "DisguiseTable.h"
#include "RandomText.h"

#include "url/PlainUrl.h"
#include "url/UrlString.h"

namespace {

struct PlainCase {
    const char *url;
    const char *plain;
};

class PlainForm : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainForm, Derives)
{
    std::string plain = "left over";
    MakePlainUrl(GetParam().url, plain);
    EXPECT_EQ(plain, GetParam().plain) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlainForm,
    testing::Values(
        // Written plainly: unchanged, letter case and other escapes included.
        PlainCase{"http://shop.example/a/b.html?q=1", "http://shop.example/a/b.html?q=1"},
        PlainCase{"HTTP://Shop.Example/%3F/x;y.png", "HTTP://Shop.Example/%3F/x;y.png"},
        PlainCase{"http://shop.example/a%20b/%25%2e", "http://shop.example/a%20b/%25."},
        PlainCase{"http://shop.example", "http://shop.example"},
        PlainCase{"http://shop.example:8080/", "http://shop.example:8080/"},
        PlainCase{"https://shop.example:80/", "https://shop.example:80/"},
        PlainCase{"ftp://shop.example:80/", "ftp://shop.example:80/"},
        PlainCase{"http://[::1]:8080/x", "http://[::1]:8080/x"},
        PlainCase{"http://[::1]/x", "http://[::1]/x"},
        PlainCase{"http://fe80::80/", "http://fe80::80/"},
        PlainCase{"http://192.168.1.1/", "http://192.168.1.1/"},
        // Without a scheme and "://" at the start: the text itself.
        PlainCase{"shop.example//a/../b#x", "shop.example//a/../b#x"},
        PlainCase{"1http://a.example:80/", "1http://a.example:80/"}, PlainCase{"", ""},
        // User information, trailing dot, default ports.
        PlainCase{"http://user:pw@bad.example/", "http://bad.example/"},
        PlainCase{"http://a@b@bad.example/x", "http://bad.example/x"},
        PlainCase{"http://bad.example./", "http://bad.example/"},
        PlainCase{"http://bad.example:80/", "http://bad.example/"},
        PlainCase{"HtTp://bad.example:0080/", "HtTp://bad.example/"},
        PlainCase{"https://bad.example:443/", "https://bad.example/"},
        PlainCase{"http://bad.example:/", "http://bad.example/"},
        PlainCase{"http://u@bad.example.:80?q", "http://bad.example?q"},
        PlainCase{"http://[::1]:80/", "http://[::1]/"},
        // Hosts written as numbers.
        PlainCase{"http://3232235777/", "http://192.168.1.1/"},
        PlainCase{"http://0xC0A80101/", "http://192.168.1.1/"},
        PlainCase{"http://0300.0250.1.1/", "http://192.168.1.1/"},
        PlainCase{"http://192.168.257/", "http://192.168.1.1/"},
        PlainCase{"http://192.11010305/", "http://192.168.1.1/"},
        PlainCase{"http://0xc0.0xa8.0x1.0x1:80/", "http://192.168.1.1/"},
        PlainCase{"http://4294967296/", "http://4294967296/"},
        PlainCase{"http://256.1.1.1/", "http://256.1.1.1/"},
        PlainCase{"http://1.2.3.4.5/", "http://1.2.3.4.5/"},
        PlainCase{"http://09.1.1.1/", "http://09.1.1.1/"},
        PlainCase{"http://1..1/", "http://1..1/"}, PlainCase{"http://0x/", "http://0x/"},
        // Paths: runs of '/', then dot segments; the fragment goes.
        PlainCase{"http://bad.example//x", "http://bad.example/x"},
        PlainCase{"http://www.casino.example/help/../games", "http://www.casino.example/games"},
        PlainCase{"http://a.example/a/./b/../../c/", "http://a.example/c/"},
        PlainCase{"http://a.example/a//../b", "http://a.example/b"},
        PlainCase{"http://a.example/../../x", "http://a.example/x"},
        PlainCase{"http://a.example/a/..", "http://a.example/"},
        PlainCase{"http://a.example/a/.", "http://a.example/a/"},
        PlainCase{"http://a.example/...", "http://a.example/..."},
        PlainCase{"http://a.example/x/..?q=/../", "http://a.example/?q=/../"},
        PlainCase{"http://bad.example/x.php#.jpg", "http://bad.example/x.php"},
        PlainCase{"http://bad.example#frag", "http://bad.example"},
        PlainCase{"http://bad.example/x?q#f?g", "http://bad.example/x?q"},
        // Escapes of unreserved bytes, '/' and '\' are decoded once, before the
        // dot segments go; the query keeps its escapes.
        PlainCase{"HTTP://Shop.Example/%41/x;y.png", "HTTP://Shop.Example/A/x;y.png"},
        PlainCase{"http://a.example/%2e%2e/x", "http://a.example/x"},
        PlainCase{"http://a.example/b/%2E%2E%2Fx", "http://a.example/x"},
        PlainCase{"http://a.example/b/..%5Cx", "http://a.example/x"},
        PlainCase{"http://a.example/b/.%2e/x", "http://a.example/x"},
        PlainCase{"http://a.example/b/%2e./x", "http://a.example/x"},
        PlainCase{"http://a.example/b/%2e/x", "http://a.example/b/x"},
        PlainCase{"http://a.example/%7e%5f%2D?q=%2e%2e", "http://a.example/~_-?q=%2e%2e"},
        PlainCase{"http://a.example/b/%252e%252e/x", "http://a.example/b/%252e%252e/x"},
        PlainCase{"http://a.example/%2F%2Fx", "http://a.example/x"},
        PlainCase{"http://%41.example/", "http://A.example/"},
        PlainCase{"http://bad.example%2e:80/", "http://bad.example/"},
        // '\' is '/' for the schemes browsers read so, also in the authority.
        PlainCase{"http://a.example/b\\..\\x", "http://a.example/x"},
        PlainCase{"wss://a.example\\x", "wss://a.example/x"},
        PlainCase{"ftp://u@a.example:21\\x", "ftp://a.example/x"},
        PlainCase{"foo://a.example/b\\..\\x", "foo://a.example/b\\..\\x"},
        PlainCase{"foo://a.example/b%5c..%5cx", "foo://a.example/b\\..\\x"},
        PlainCase{"ws://a.example:80/", "ws://a.example/"},
        // Tab, CR and LF are dropped, wherever they stand.
        PlainCase{"ht\ttp://bad.exa\r\nmple/x", "http://bad.example/x"},
        PlainCase{"http://a.example/b/.\t./x", "http://a.example/x"},
        PlainCase{"bad.exa\tmple", "bad.example"},
        // IPv6 literals in their RFC 5952 form, IPv4-mapped ones as IPv4.
        PlainCase{"http://[2001:0db8::1]/", "http://[2001:db8::1]/"},
        PlainCase{"http://[2001:DB8:0::1]:8080/", "http://[2001:db8::1]:8080/"},
        PlainCase{"http://[2001:db8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
        PlainCase{"http://[::ffff:127.0.0.5]/", "http://127.0.0.5/"},
        PlainCase{"http://u@[::FFFF:7f00:5]:80/", "http://127.0.0.5/"},
        PlainCase{"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
        PlainCase{"http://[fe80::1%25eth0]/", "http://[fe80::1%25eth0]/"},
        // Escaped literals are read decoded.
        PlainCase{"http://%5B2001:0db8::1%5D/", "http://[2001:db8::1]/"},
        PlainCase{"http://[2001:db8:0::%31]/x", "http://[2001:db8::1]/x"},
        PlainCase{"http://u@%5b::ffff:7f00:5%5d:8080/", "http://127.0.0.5:8080/"},
        PlainCase{"http://%5Bnot-an-address%5D/", "http://%5Bnot-an-address%5D/"},
        // Every trailing dot of a host goes.
        PlainCase{"http://bad.example../", "http://bad.example/"},
        PlainCase{"http://u@bad.example...:80/x", "http://bad.example/x"},
        PlainCase{"http://bad.example%2e%2e./", "http://bad.example/"},
        PlainCase{"http://[not-an-address]/", "http://[not-an-address]/"}));

// The table the host program's checks share: each URL that is valid has the
// plain form written there.
TEST(PlainForm, DerivesTheDisguiseTable)
{
    for (const DisguiseRow &row : DisguiseTable()) {
        if (row.invalid)
            continue;
        std::string plain;
        MakePlainUrl(row.url, plain);
        EXPECT_EQ(plain, row.plain) << row.url << " (" << row.note << ")";
    }
}

// The cheap look says "already plain" only of URLs that are their own plain
// form, and says it of most URLs written plainly.
TEST(PlainForm, AlreadyPlainOnlyWhenThePlainFormIsTheUrl)
{
    std::mt19937 random(518);
    static const char *const kStarts[] = {"", "http://", "HTTPS://", "ftp://", "foo://", "ws://u@"};
    static const char *const kHosts[] = {"a.b", "a.b.", "A.b", "0x7f.1", "[::1]", "%61.b", "b", ""};
    static const char *const kPorts[] = {"", "", ":80", ":8", ":"};
    int plainAlready = 0;
    int same = 0;
    for (int round = 0; round < 200000; ++round) {
        std::string url = kStarts[std::uniform_int_distribution<int>(0, 5)(random)];
        url += kHosts[std::uniform_int_distribution<int>(0, 7)(random)];
        url += kPorts[std::uniform_int_distribution<int>(0, 4)(random)];
        url += RandomText(random, "ab/.?#%2e\\\t", 8);
        std::string plain;
        MakePlainUrl(url, plain);
        same += plain == url ? 1 : 0;
        if (IsPlainAlready(url)) {
            ++plainAlready;
            ASSERT_EQ(plain, url);
        }
    }
    EXPECT_GT(plainAlready, same / 4);
    for (const char *url : {"http://www.news.example/2024/06/story.html?ref=home",
                            "https://shop.example/a/b.html?q=%2e%2e/..", "http://a.example",
                            "HTTP://Shop.Example/x;y.png", "shop.example/x"})
        EXPECT_TRUE(IsPlainAlready(url)) << url;
}

TEST(BareForm, Derives)
{
    const PlainCase cases[] = {
        // Written plainly without a tail: the URL itself.
        {"http://dl.example/x.exe", "http://dl.example/x.exe"},
        {"http://dl.example", "http://dl.example"},
        {"shop.example/x?y#z", "shop.example/x?y#z"},
        // Query, fragment and "%23" go.
        {"http://dl.example/x.exe?", "http://dl.example/x.exe"},
        {"http://dl.example/x.exe?a=b#c", "http://dl.example/x.exe"},
        {"http://dl.example/x.exe#?a", "http://dl.example/x.exe"},
        {"http://dl.example/x.exe%23a?b", "http://dl.example/x.exe"},
        {"http://dl.example/a/%23/../x", "http://dl.example/a/"},
        {"http://bad.example%23.ok.example/x", "http://bad.example"},
        {"http://dl.example/x.exe%2523", "http://dl.example/x.exe%2523"},
        {"http://dl.example/x%2", "http://dl.example/x%2"},
        // Path parameters go, segment by segment, before dot segments.
        {"http://ok.example/private;a=b/x", "http://ok.example/private/x"},
        {"http://ok.example/public/..;/private/x", "http://ok.example/private/x"},
        {"http://ok.example/public/.;x/y", "http://ok.example/public/y"},
        {"http://ok.example/;a/x;b", "http://ok.example/x"},
        {"http://ok.example/a/;b", "http://ok.example/a/"},
        {"http://ok.example/a%3Bb/x", "http://ok.example/a%3Bb/x"},
        // Overlong forms of ASCII, escaped or raw, are read as the byte.
        {"http://ok.example/public/%C0%AE%C0%AE/private/x", "http://ok.example/private/x"},
        {"http://ok.example/public/%e0%80%ae./private/x", "http://ok.example/private/x"},
        {"http://ok.example/public/..%C0%AFprivate/x", "http://ok.example/private/x"},
        {"http://ok.example/public/\xC0\xAE\xC0\xAE/private/x", "http://ok.example/private/x"},
        {"http://ok.example/%C1%B0", "http://ok.example/p"},
        {"http://ok.example/%C0%A3%C0%BF%C0%80", "http://ok.example/%23%3F%00"},
        {"http://ok.example/%C0%2E%C2%AE%C0", "http://ok.example/%C0.%C2%AE%C0"},
        {"http://ok.example/x%F0%80%80%AEy", "http://ok.example/x.y"},
        {"foo://ok.example/%C1%9C", "foo://ok.example/\\"},
        {"http://ok.example/a%C1%9Cb", "http://ok.example/a/b"},
        // The authority as in the plain form.
        {"http://u@BAD.example..:80/x?y", "http://BAD.example/x"},
    };
    for (const PlainCase &c : cases) {
        std::string bare = "left over";
        MakeBareUrl(c.url, bare);
        EXPECT_EQ(bare, c.plain) << c.url;
    }
}

TEST(PlainForm, AddressEntriesInEverySpelling)
{
    struct {
        const char *entry;
        const char *bracketed; // empty: none
        const char *bare;      // empty: none
    } cases[] = {
        {"http://[2001:0db8::1]/*", "http://[2001:db8::1]/*", "http://2001:db8::1/*"},
        {"http://[2001:db8::1]/*", "", "http://2001:db8::1/*"},
        {"*://[2001:0DB8:0::1]/x", "*://[2001:db8::1]/x", "*://2001:db8::1/x"},
        {"[2001:0db8::1]/*", "[2001:db8::1]/*", "2001:db8::1/*"},
        {"http://[2001:0db8::1]*", "http://[2001:db8::1]*", "http://2001:db8::1*"},
        {"http://u@[2001:0db8::1]:80/*", "http://[2001:db8::1]/*", "http://2001:db8::1/*"},
        {"http://[2001:0db8::1]:8080/*", "http://[2001:db8::1]:8080/*", ""},
        {"http://%5B2001:db8::1%5D/*", "http://[2001:db8::1]/*", "http://2001:db8::1/*"},
        {"http://[2001:db8:0::%31]/*", "http://[2001:db8::1]/*", "http://2001:db8::1/*"},
        {"http://[::ffff:127.0.0.5]/*", "http://127.0.0.5/*", ""},
        {"http://[2001:db8::*]/*", "", ""},
        {"http://bad.example/*", "", ""},
        {"http://bad.example/[2001:0db8::1]", "", ""},
        {"http://fe80::1/*", "", ""},
    };
    for (const auto &c : cases) {
        std::string bracketed = "left", bare = "over";
        EXPECT_EQ(PlainAddressEntry(c.entry, bracketed, bare), *c.bracketed || *c.bare) << c.entry;
        EXPECT_EQ(bracketed, c.bracketed) << c.entry;
        EXPECT_EQ(bare, c.bare) << c.entry;
    }
}

TEST(PlainForm, ExtensionStopsAtTheFirstSemicolon)
{
    struct {
        const char *url;
        const char *extension;
    } cases[] = {{"http://a.example/photo.jpg", "jpg"}, {"http://a.example/x.php;.png", "php"},
                 {"http://a.example/x;a.png", ""},      {"http://a.example/x.", ""},
                 {"http://a.example/dir.d/", ""},       {"http://a.example/x.tar.gz?y.png", "gz"}};
    for (const auto &c : cases) {
        const CUrlString url(c.url);
        EXPECT_EQ(PlainExtension(url.GetFileName()), c.extension) << c.url;
    }
}

} // namespace
