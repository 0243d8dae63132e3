/*
 * Checks how CMatchingUrl::Parse turns a URL into the two strings that matching compares, site and
 * path. Each table row gives a URL and both results after splitting, decoding of escapes, folding
 * to lower case and expansion of a bare IPv6 host. A null URL must fail to parse.
 */
#include <gtest/gtest.h>

#include <string>

#include "url/MatchingUrl.h"

namespace {

struct SiteAndPath {
    const char *url;
    // A std::string because an expected site may hold a zero byte, at which a comparison of C
    // strings would end.
    std::string site;
    std::string path;
};

class MatchingUrlParse : public testing::TestWithParam<SiteAndPath> {};

TEST_P(MatchingUrlParse, SplitsDecodesAndFolds)
{
    const SiteAndPath &want = GetParam();
    CMatchingUrl url;
    ASSERT_TRUE(url.Parse(want.url));
    EXPECT_EQ(url.GetSite(), want.site);
    EXPECT_EQ(url.GetPath(), want.path);
}

using namespace std::string_literals;

const std::string kFe80One = "fe80:0000:0000:0000:0000:0000:0000:0001";

INSTANTIATE_TEST_SUITE_P(
    Table, MatchingUrlParse,
    testing::Values(
        SiteAndPath{"HTTP://Shop.Example:8080/A/B?Q=1", "http://shop.example:8080", "/a/b?q=1"},
        SiteAndPath{"shop.example", "shop.example", "/"},
        SiteAndPath{"ftp://Shop.Example", "ftp://shop.example", "/"},
        // The first "://" anywhere starts the host, even one in a query.
        SiteAndPath{"shop.example/r?u=http://x.test/y", "shop.example/r?u=http://x.test", "/y"},
        SiteAndPath{"http://shop.example/%49ndex.html", "http://shop.example", "/index.html"},
        // Decoding follows the split: an escaped '/' stays in the site.
        SiteAndPath{"http://shop.example%2Fa/b%2Fc", "http://shop.example/a", "/b/c"},
        SiteAndPath{"http://shop.example/%C3%84", "http://shop.example", "/\xc3\x84"},
        SiteAndPath{"http://a%00b/", "http://a\0b"s, "/"},
        SiteAndPath{"http://FE80:0:0:0:0:0:0:1/x", "http://" + kFe80One, "/x"},
        SiteAndPath{"fe80::1", kFe80One, "/"}, SiteAndPath{"http://[::1]/", "http://[::1]", "/"},
        // The host starts after the decoded scheme prefix.
        SiteAndPath{"ht%74p://fe80::1/", "http://" + kFe80One, "/"},
        SiteAndPath{"%41%41%41%41://x", "aaaa://x", "/"}));

TEST(MatchingUrl, NullUrlFails)
{
    CMatchingUrl url;
    EXPECT_FALSE(url.Parse(nullptr));
}

} // namespace
