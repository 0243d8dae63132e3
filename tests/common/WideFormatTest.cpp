// Formatting of UTF-16 formats with the wide printf rules.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "ZyCommon/WideFormat.h"
#include "ZyPort/Text.h"

namespace {

// The text, or "<error>" when the formatter refused the format.
std::u16string Wide(const char16_t *format, ...)
{
    va_list args;
    va_start(args, format);
    // A formatter that reports success without storing a text would show up as this marker.
    std::u16string out = u"<untouched>";
    const bool ok = ZyCommon::String::FormatWideV(out, format, args);
    va_end(args);
    return ok ? out : u"<error>";
}

std::string Narrow(const std::u16string &text) { return ZyPort::Utf16ToMultiByte(text); }

TEST(WideFormat, FollowsTheWidePrintfRules)
{
    struct Case {
        std::u16string actual;
        const char *expected;
    };
    const char16_t *nullText = nullptr;
    // %s, %c and their l and w forms take UTF-16 here, and the h forms take narrow text. The
    // argument types must match exactly, since a variadic call does not convert them. %hhu keeps
    // the low byte, so 300 prints as 300 - 256 = 44, and a star takes its width or precision from
    // the arguments.
    const Case cases[] = {
        {Wide(u"%s and %hs", u"wide", "narrow"), "wide and narrow"},
        {Wide(u"%ls|%ws|%c%hc%lc", u"a", u"b", u'Z', 'y', u'x'), "a|b|Zyx"},
        {Wide(u"%d %i %u", -5, 7, 4000000000u), "-5 7 4000000000"},
        {Wide(u"%x %X %#x %o", 255, 255, 255, 8), "ff FF 0xff 10"},
        {Wide(u"%5d|%-5d|%05d|%+d", 42, 42, 42, 42), "   42|42   |00042|+42"},
        {Wide(u"%lld %I64d %llu", -1LL, 1LL << 40, 18446744073709551615ULL),
         "-1 1099511627776 18446744073709551615"},
        {Wide(u"%ld %lu", -3L, 3UL), "-3 3"},
        {Wide(u"%zu %Iu %I32u", static_cast<size_t>(123), static_cast<size_t>(456), 789u),
         "123 456 789"},
        {Wide(u"%hd %hhu", -2, 300), "-2 44"},
        {Wide(u"%5.2f|%e|%g", 3.14159, 1.5, 0.25), " 3.14|1.500000e+00|0.25"},
        {Wide(u"%.3s|%6s|%-6s|", u"abcdef", u"ab", u"ab"), "abc|    ab|ab    |"},
        {Wide(u"%.2hs|%4hs", "xyz", "q"), "xy|   q"},
        {Wide(u"%*d|%-*d|%.*s", 4, 7, 3, 1, 2, u"xyz"), "   7|1  |xy"},
        {Wide(u"100%%"), "100%"},
        {Wide(u"%s", nullText), "(null)"},
        {Wide(u"no conversions"), "no conversions"},
        {Wide(u""), ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Narrow(c.actual), c.expected);
    }
}

TEST(WideFormat, KeepsCharactersBeyondAscii)
{
    // The last character is a surrogate pair and must come through whole. The comparison stays in
    // UTF-16, so no code page can change the result.
    EXPECT_EQ(Wide(u"\u00e9%s\u4e2d", u"\U0001F600"), u"\u00e9\U0001F600\u4e2d");
}

TEST(WideFormat, PointerIsPrinted)
{
    int value = 0;
    EXPECT_FALSE(Wide(u"%p", static_cast<void *>(&value)).empty());
}

TEST(WideFormat, RefusesBadFormats)
{
    // %n would store a number through this pointer; the final check that it is still 0 shows that
    // nothing was written.
    int count = 0;
    EXPECT_EQ(Wide(u"%n", &count), u"<error>");
    EXPECT_EQ(Wide(u"%y", 1), u"<error>");
    // The format ends before its conversion letter, here right after the percent sign and below
    // after a width.
    EXPECT_EQ(Wide(u"cut %"), u"<error>");
    EXPECT_EQ(Wide(u"cut %5"), u"<error>");
    EXPECT_EQ(Wide(nullptr), u"<error>");
    EXPECT_EQ(count, 0);
}

} // namespace
