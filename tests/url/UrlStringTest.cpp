#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "url/UrlString.h"

namespace {

struct UrlParts {
    const char *url;
    uint32_t scheme;
    const char *host;
    const char *port;
    const char *path;
    const char *fileName;
    const char *extension;
};

class UrlStringParts : public testing::TestWithParam<UrlParts> {};

TEST_P(UrlStringParts, Decomposes)
{
    const UrlParts &want = GetParam();
    const CUrlString url(want.url);
    EXPECT_EQ(url.GetScheme(), want.scheme);
    EXPECT_EQ(url.GetHost(), want.host);
    EXPECT_EQ(url.GetPort(), want.port);
    EXPECT_EQ(url.GetPath(), want.path);
    EXPECT_STREQ(url.GetFileName(), want.fileName);
    EXPECT_STREQ(url.GetExtension(), want.extension);
    // The views that the scan takes without decomposing the URL agree.
    const std::string_view path = CUrlString::PathOf(want.url);
    EXPECT_EQ(path, want.path);
    EXPECT_EQ(CUrlString::FileNameOf(path), want.fileName);
    EXPECT_EQ(CUrlString::ExtensionOf(CUrlString::FileNameOf(path)), want.extension);
}

const UrlParts kUrls[] = {
    {"HTTPS://Shop.EXAMPLE:8443/a/b.HTML?x=1", URL_SCHEME_HTTPS, "Shop.EXAMPLE", "8443",
     "/a/b.HTML?x=1", "b.HTML", "HTML"},
    {"shop.example", URL_SCHEME_HTTP, "shop.example", "80", "/", "", ""},
    {"HtTp://shop.example/x.js", URL_SCHEME_HTTP, "shop.example", "80", "/x.js", "x.js", "js"},
    {"https://shop.example", URL_SCHEME_HTTPS, "shop.example", "443", "/", "", ""},
    // A ':' with nothing after it is dropped and the default port applies.
    {"https://shop.example:/", URL_SCHEME_HTTPS, "shop.example", "443", "/", "", ""},
    {"http://[::1]:8080/", URL_SCHEME_HTTP, "[::1]", "8080", "/", "", ""},
    {"http://[::1]/", URL_SCHEME_HTTP, "[::1]", "80", "/", "", ""},
    {"http://[::1", URL_SCHEME_HTTP, "[::1", "80", "/", "", ""},
    {"http://a:b:c/", URL_SCHEME_HTTP, "a:b", "c", "/", "", ""},
    // Only http and https are recognised; "ftp:" is a host with an empty port.
    {"ftp://host/x", URL_SCHEME_HTTP, "ftp", "80", "//host/x", "x", ""},
    {"http:/x", URL_SCHEME_HTTP, "http", "80", "/x", "x", ""},
    {"https:", URL_SCHEME_HTTP, "https", "80", "/", "", ""},
    {"", URL_SCHEME_HTTP, "", "80", "/", "", ""},
    {"http://", URL_SCHEME_HTTP, "", "80", "/", "", ""},
    // User information is not recognised: the last ':' splits the port.
    {"http://user:pw@shop.example/", URL_SCHEME_HTTP, "user", "pw@shop.example", "/", "", ""},
    {"http://user:pw@shop.example:8080/", URL_SCHEME_HTTP, "user:pw@shop.example", "8080", "/", "",
     ""},
    {"http://shop.example/dir/", URL_SCHEME_HTTP, "shop.example", "80", "/dir/", "", ""},
    {"http://shop.example/dir.old/file", URL_SCHEME_HTTP, "shop.example", "80", "/dir.old/file",
     "file", ""},
    {"http://shop.example/a.tar.gz", URL_SCHEME_HTTP, "shop.example", "80", "/a.tar.gz", "a.tar.gz",
     "gz"},
    {"http://shop.example/a.", URL_SCHEME_HTTP, "shop.example", "80", "/a.", "a.", ""},
    {"http://shop.example/a.html#top", URL_SCHEME_HTTP, "shop.example", "80", "/a.html#top",
     "a.html#top", "html#top"},
    // The query ends the file name before the last '/' is looked for.
    {"http://shop.example/get.php?f=/x/y.zip", URL_SCHEME_HTTP, "shop.example", "80",
     "/get.php?f=/x/y.zip", "get.php", "php"},
    {"http://shop.example/?a.b", URL_SCHEME_HTTP, "shop.example", "80", "/?a.b", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, UrlStringParts, testing::ValuesIn(kUrls));

TEST(UrlString, NullUrlLeavesEverythingAsItWas)
{
    CUrlString empty(nullptr);
    EXPECT_EQ(empty.GetScheme(), URL_SCHEME_HTTP);
    EXPECT_EQ(empty.GetHost(), "");
    EXPECT_EQ(empty.GetPort(), "");
    EXPECT_EQ(empty.GetPath(), "");
    EXPECT_STREQ(empty.GetExtension(), "");

    CUrlString url("https://shop.example:8443/a.gif");
    url.SetUrl(nullptr);
    EXPECT_EQ(url.GetScheme(), URL_SCHEME_HTTPS);
    EXPECT_EQ(url.GetHost(), "shop.example");
    EXPECT_EQ(url.GetPort(), "8443");
    EXPECT_STREQ(url.GetExtension(), "gif");
}

TEST(UrlString, SetUrlReplacesCachedNameAndExtension)
{
    CUrlString url("https://shop.example/a.gif");
    EXPECT_STREQ(url.GetExtension(), "gif"); // before the file name was asked for
    EXPECT_STREQ(url.GetFileName(), "a.gif");

    url.SetUrl("shop.example/b");
    EXPECT_EQ(url.GetScheme(), URL_SCHEME_HTTP);
    EXPECT_EQ(url.GetPort(), "80");
    EXPECT_STREQ(url.GetExtension(), "");
    EXPECT_STREQ(url.GetFileName(), "b");
    EXPECT_STREQ(url.GetExtension(), "");
}

} // namespace
