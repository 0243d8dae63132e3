/*
 * Checks both directions of writing IPv6 addresses as text. NormalizeIPv6Address rewrites a
 * literal in place to one full-length form and reports whether it did; AppendIPv6Text turns
 * sixteen bytes, supplied here by ZyPort::ParseIPv6Literal, into the short form. The table and the
 * tests after it also pin what a refusal leaves behind: the text as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "ZyPort/Net.h"
#include "url/Ipv6Address.h"

namespace {

struct Normalized {
    std::string text;
    // True for an address that already has the full form too, although no byte of it changes; see
    // the row that maps kFe80One to itself.
    bool rewritten;
    const char *result; // the text afterwards
};

class Ipv6AddressTable : public testing::TestWithParam<Normalized> {};

TEST_P(Ipv6AddressTable, Normalizes)
{
    const Normalized &want = GetParam();
    // The call edits its argument, so it gets a copy of the constant parameter.
    std::string text = want.text;
    EXPECT_EQ(NormalizeIPv6Address(text), want.rewritten);
    EXPECT_EQ(text, std::string(want.result));
}

// Eight groups of four lower-case digits, so that equal addresses are equal strings.
constexpr char kFe80One[] = "fe80:0000:0000:0000:0000:0000:0000:0001";
constexpr char kLoopback[] = "0000:0000:0000:0000:0000:0000:0000:0001";

INSTANTIATE_TEST_SUITE_P(
    Table, Ipv6AddressTable,
    testing::Values(
        Normalized{"fe80::1", true, kFe80One}, Normalized{"FE80::1", true, kFe80One},
        Normalized{"FE80:0:0:0:0:0:0:1", true, kFe80One}, Normalized{kFe80One, true, kFe80One},
        Normalized{"::1", true, kLoopback},
        Normalized{"::", true, "0000:0000:0000:0000:0000:0000:0000:0000"},
        Normalized{"2001:DB8:aB::Cd:0", true, "2001:0db8:00ab:0000:0000:0000:00cd:0000"},
        Normalized{"::ffff:1.2.3.4", true, "0000:0000:0000:0000:0000:ffff:0102:0304"},
        // The zone is accepted and dropped.
        Normalized{"fe80::1%1", true, kFe80One}, Normalized{"1.2.3.4", false, "1.2.3.4"},
        Normalized{"shop.example:80", false, "shop.example:80"}, Normalized{"", false, ""},
        Normalized{":", false, ":"}, Normalized{"[::1]", false, "[::1]"},
        Normalized{"[::1]:80", false, "[::1]:80"}, Normalized{"fe80::1::2", false, "fe80::1::2"},
        Normalized{"1:2:3:4:5:6:7:8:9", false, "1:2:3:4:5:6:7:8:9"},
        Normalized{"fe80::g", false, "fe80::g"}));

// A zero byte (a decoded "%00") does not end the address early.
TEST(Ipv6Address, NulInTextIsNotAnAddress)
{
    // The length is explicit, 7 + 1 + 11 = 19: built from the bare literal, the string would end
    // at the zero byte and hold a valid address.
    std::string text("fe80::1\0.other.test", 19);
    EXPECT_FALSE(NormalizeIPv6Address(text));
    EXPECT_EQ(text.size(), 19u);
}

TEST(Ipv6Address, RewritesOnlyTheGivenRange)
{
    std::string site = "http://FE80::1*";
    EXPECT_TRUE(NormalizeIPv6Address(site, 7, 7));
    EXPECT_EQ(site, std::string("http://") + kFe80One + "*");

    std::string name = "http://shop.example*";
    EXPECT_FALSE(NormalizeIPv6Address(name, 7, 12));
    EXPECT_EQ(name, "http://shop.example*");

    std::string past = "::1";
    // Start 4 lies beyond the three characters; the call must refuse such a range.
    EXPECT_FALSE(NormalizeIPv6Address(past, 4, 1));
    EXPECT_EQ(past, "::1");
}

} // namespace

namespace {

// RFC 5952: lower case, no leading zeros, the longest run of two or more zero
// groups (the first of equal runs) compressed.
TEST(Ipv6Address, WritesTheRecommendedText)
{
    // In "2001:0:0:1:0:0:0:1" the later run of three zero groups beats the earlier run of two,
    // which gives "2001:0:0:1::1".
    const struct {
        const char *literal;
        const char *text;
    } cases[] = {
        {"2001:0DB8::0001", "2001:db8::1"},
        {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
        {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"::", "::"},
        {"::1", "::1"},
        {"1::", "1::"},
        {"fe80:0:0:0:0:0:0:ab00", "fe80::ab00"},
        {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
        {"0:1:0:1:0:1:0:1", "0:1:0:1:0:1:0:1"},
    };
    for (const auto &c : cases) {
        uint8_t bytes[16];
        ASSERT_TRUE(ZyPort::ParseIPv6Literal(c.literal, bytes)) << c.literal;
        // The bracket shows that the text is appended to, not replaced.
        std::string text = "[";
        AppendIPv6Text(text, bytes);
        EXPECT_EQ(text, std::string("[") + c.text) << c.literal;
    }
}

} // namespace
