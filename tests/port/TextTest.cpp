// Code-page conversions and the printable-byte test.
#include <string>

#include <gtest/gtest.h>

#include "ZyPort/Text.h"

namespace {

// Asks the conversion itself: U+00E9 becomes the two bytes C3 A9 in UTF-8, while a single-byte
// code page gives something else.
bool CodePageIsUtf8() { return ZyPort::Utf16ToMultiByte(u"\u00e9") == "\xC3\xA9"; }

TEST(Text, AsciiRoundTrips)
{
    const std::string text = "Url rating result: http://example.com/a?b=1";
    const std::u16string wide = ZyPort::MultiByteToUtf16(text);
    EXPECT_EQ(wide, u"Url rating result: http://example.com/a?b=1");
    EXPECT_EQ(ZyPort::Utf16ToMultiByte(wide), text);
    EXPECT_EQ(ZyPort::MultiByteToUtf16(""), u"");
    EXPECT_EQ(ZyPort::Utf16ToMultiByte(u""), "");
    // Embedded NULs are text like any other.
    EXPECT_EQ(ZyPort::MultiByteToUtf16(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(Text, Utf8CodePageConversions)
{
    // The expected bytes below hold for UTF-8 only, so another code page skips the test instead of
    // failing it.
    if (!CodePageIsUtf8()) {
        GTEST_SKIP() << "the system code page is not UTF-8";
    }
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // "\xBDb" would be read as one escape.
    const struct {
        std::string utf8;
        std::u16string utf16;
    } roundTrips[] = {
        {"\xC3\xA9", u"\u00e9"},
        {"\xE2\x82\xAC", u"\u20ac"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"}, // a surrogate pair
        {"a\xEF\xBF\xBD"
         "b",
         u"a\uFFFD"
         "b"},
    };
    for (const auto &c : roundTrips) {
        EXPECT_EQ(ZyPort::MultiByteToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(ZyPort::Utf16ToMultiByte(c.utf16), c.utf8) << c.utf8;
    }

    // Invalid input becomes U+FFFD, one per offending byte.
    const struct {
        std::string utf8;
        std::u16string utf16;
    } invalid[] = {
        {"\xFF", u"\uFFFD"},
        {"a\xC3", u"a\uFFFD"},                             // cut sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
        {"\xE2\x82"
         "A",
         u"\uFFFD\uFFFD"
         "A"},
    };
    // Checked in one direction only, since U+FFFD converts back to EF BF BD and not to the byte it
    // replaced. In the last row the A that breaks off the sequence is kept as a character of its
    // own.
    for (const auto &c : invalid) {
        EXPECT_EQ(ZyPort::MultiByteToUtf16(c.utf8), c.utf16);
    }
    // A high surrogate alone, then a low one without its partner: each becomes U+FFFD, which is EF
    // BF BD in UTF-8, and the letter behind it survives.
    EXPECT_EQ(ZyPort::Utf16ToMultiByte(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    EXPECT_EQ(ZyPort::Utf16ToMultiByte(std::u16string(u"\xDC00"
                                                      "a")),
              "\xEF\xBF\xBD"
              "a");
}

TEST(Text, PrintableBytes)
{
    for (const unsigned char byte : {'A', ' ', '~', '0', '.'}) {
        EXPECT_TRUE(ZyPort::IsPrintableByte(byte)) << int(byte);
    }
    // 0x1F lies just below the space and 0x7F just above the tilde, so together with the list
    // above both ends of the range 0x20 to 0x7E are covered.
    for (const unsigned char byte : {0x00, 0x09, 0x0A, 0x1F, 0x7F}) {
        EXPECT_FALSE(ZyPort::IsPrintableByte(byte)) << int(byte);
    }
}

} // namespace
