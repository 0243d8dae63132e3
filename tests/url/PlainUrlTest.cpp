#include <gtest/gtest.h>

#include <string>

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
        // Written plainly: unchanged, escapes and letter case included.
        PlainCase{"http://shop.example/a/b.html?q=1", "http://shop.example/a/b.html?q=1"},
        PlainCase{"HTTP://Shop.Example/%41/x;y.png", "HTTP://Shop.Example/%41/x;y.png"},
        PlainCase{"http://shop.example", "http://shop.example"},
        PlainCase{"http://shop.example:8080/", "http://shop.example:8080/"},
        PlainCase{"https://shop.example:80/", "https://shop.example:80/"},
        PlainCase{"ftp://shop.example:80/", "ftp://shop.example:80/"},
        PlainCase{"http://[::1]:8080/x", "http://[::1]:8080/x"},
        PlainCase{"http://[::1]/x", "http://[::1]/x"},
        PlainCase{"http://fe80::80/", "http://fe80::80/"},
        PlainCase{"http://192.168.1.1/", "http://192.168.1.1/"},
        PlainCase{"http://a.example/%2e%2e/x", "http://a.example/%2e%2e/x"},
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
        PlainCase{"http://bad.example/x?q#f?g", "http://bad.example/x?q"}));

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
