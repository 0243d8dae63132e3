#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "DisguiseTable.h"
#include "url/UrlValidity.h"

namespace {

struct ValidityCase {
    std::string_view url;
    bool valid;
};

TEST(UrlValidity, Table)
{
    using namespace std::string_view_literals;
    const ValidityCase cases[] = {
        // Escapes of any byte stay legitimate outside the host.
        {"http://ok.example/a%0ab", true},
        {"http://ok.example/form?v=%00&w=%0d%0a", true},
        {"http://u%40x:p%2f%00@ok.example/", true},
        {"http://ok.example/a b/\x80\xff", true},
        {"http://ok.example:8080/", true},
        {"http://[2001:db8::1]:8080/", true},
        {"http://ok.example?q=%2f\\", true},
        {"http://ok.example/a\\b", true},
        {"ok.example/x", true},
        {"", true},
        // Tab, CR and LF are dropped, anywhere.
        {"http://ok.exa\tmple/\r\n", true},
        {"ht\ttp://ok.example/", true},
        // Raw control bytes.
        {"http://ok.example/a\x01", false},
        {"http://ok.example/?\x1f", false},
        {"http://ok.example/\x7f", false},
        {"http://ok.example/\0x"sv, false},
        {"\0"sv, false},
        // Decoded host bytes that cut or split it.
        {"http://good.example%00.bad.example/", false},
        {"http://good.example%2f.bad.example/", false},
        {"http://good.example%2F.bad.example/", false},
        {"http://good.example%5C.bad.example/", false},
        {"http://good.example%20.bad.example/", false},
        {"http://good.example .bad.example/", false},
        {"http://good.example%40bad.example/", false},
        {"http://good%25.example/", false},
        {"http://good%.example/", false},
        {"http://good.example%", false},
        {"http://good.example%2", false},
        {"http://good.example%7f/", false},
        {"http://good.example%0a.bad.example/", false},
        {"http://u:p@good.example%00.bad.example:8080/", false},
        {"http://good.example:80%2f/", false},
        {"good.example%00.bad.example/x", false},
        {"http://ok.exa\tmple%00/", false},
        // A raw '\' in the authority: after a special scheme it ends the
        // authority, as browsers and Squid read it, unless an '@' follows (the
        // host would be another to Squid); after any other scheme, invalid.
        {"http://good.example\\@bad.example/", false},
        {"http://good.example\\x:y@bad.example/", false},
        {"https://good.example\\@bad.example", false},
        {"http://bad.example\\x", true},
        {"http://ok.example\\public", true},
        {"HTTPS://ok.example:8443\\public", true},
        {"ws://ok.example\\x", true},
        {"WSS://ok.example\\x", true},
        {"ftp://ok.example\\x", true},
        {"http://ok.example\\x/@y", true},
        {"http://ok.example\\x?@y", true},
        {"http://ok.example%00\\x", false},
        {"http://u@ok.example%2f\\x", false},
        {"foo://bad.example\\x", false},
        {"httpx://bad.example\\x", false},
        {"ok.example\\x", false},
        {"xhttp://ok.example\\x", false},
    };
    for (const ValidityCase &c : cases)
        EXPECT_EQ(IsValidUrl(c.url), c.valid) << '"' << std::string(c.url) << '"';
}

TEST(UrlValidity, BackslashInTheAuthority)
{
    for (const char *url : {"http://ok.example\\public", "HTTPS://u@ok.example:1\\x/y",
                            "ws://ok.example\\", "ftp://ok.example\\@x"})
        EXPECT_TRUE(HasBackslashAuthority(url)) << url;
    for (const char *url :
         {"http://ok.example/a\\b", "http://ok.example?\\", "http://ok.example#\\",
          "foo://ok.example\\x", "ok.example\\x", "http://ok.example", ""})
        EXPECT_FALSE(HasBackslashAuthority(url)) << url;
}

TEST(UrlValidity, AgreesWithTheDisguiseTable)
{
    const std::vector<DisguiseRow> rows = DisguiseTable();
    ASSERT_GT(rows.size(), 40u);
    for (const DisguiseRow &row : rows) {
        ASSERT_FALSE(row.url.empty()) << "a row of the table lacks a field";
        EXPECT_EQ(IsValidUrl(row.url), !row.invalid) << row.url << " (" << row.note << ")";
        if (row.invalid) {
            EXPECT_TRUE(row.blocked) << row.url;
        }
    }
}

TEST(UrlValidity, SchemeLength)
{
    EXPECT_EQ(UrlSchemeLength("http://x"), 4u);
    EXPECT_EQ(UrlSchemeLength("Svn+SSH-1.0://x"), 11u);
    EXPECT_EQ(UrlSchemeLength("1http://x"), 0u);
    EXPECT_EQ(UrlSchemeLength("http:/x"), 0u);
    EXPECT_EQ(UrlSchemeLength(""), 0u);
}

} // namespace
