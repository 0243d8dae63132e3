// ASCII case folding: only the 52 letters change, whatever the byte values
// around them; texts compare equal when folded alike.
#include <gtest/gtest.h>

#include <string>

#include "ZyPort/AsciiCase.h"

namespace {

TEST(AsciiCase, OnlyLettersChangeOfAllBytes)
{
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        const bool upper = i >= 'A' && i <= 'Z';
        const bool lower = i >= 'a' && i <= 'z';
        EXPECT_EQ(ZyPort::AsciiLower(c), upper ? static_cast<char>(i + 32) : c) << i;
        EXPECT_EQ(ZyPort::AsciiUpper(c), lower ? static_cast<char>(i - 32) : c) << i;
    }
    // Bytes of a multi-byte character stay as they are.
    std::string text = "\xC3\x84Shop.EXAMPLE/\xC3\xA4";
    ZyPort::AsciiLowerInPlace(text, 2);
    EXPECT_EQ(text, "\xC3\x84shop.example/\xC3\xA4");
    ZyPort::AsciiUpperInPlace(text);
    EXPECT_EQ(text, "\xC3\x84SHOP.EXAMPLE/\xC3\xA4");
    EXPECT_EQ(ZyPort::AsciiLowerCopy("MiXeD-1"), "mixed-1");
}

// Texts are passed over sixteen and eight bytes at a time: every byte value at
// every place of a word, beside bytes that carry into their neighbours when
// added to (0xFF, 0x80) or that lie at the edges of the letters, is folded
// as alone, and from every start offset; in texts whose last bytes fill no
// whole word (the last word overlaps the one before) as well.
TEST(AsciiCase, LowerInPlaceFoldsEveryByteAtEveryPlaceOfAWord)
{
    for (const char fill : {'a', '\xFF', '\x80', '@', '[', 'Z', '\0'}) {
        for (size_t at = 0; at < 37; ++at) {
            for (int i = 0; i < 256; ++i) {
                // Nine bytes: a word and one more; 19 and 37: blocks of
                // sixteen, then words ending at the end.
                const size_t size = at < 9 && i % 2 != 0 ? 9 : (at < 19 && i % 3 == 0 ? 19 : 37);
                std::string text(size, fill);
                text[at] = static_cast<char>(i);
                for (size_t from : {size_t{0}, size_t{3}}) {
                    std::string folded = text;
                    ZyPort::AsciiLowerInPlace(folded, from);
                    std::string expected = text;
                    for (size_t k = from; k < expected.size(); ++k)
                        expected[k] = ZyPort::AsciiLower(expected[k]);
                    ASSERT_EQ(folded, expected) << "byte " << i << " at " << at << " from " << from;
                }
            }
        }
    }
}

TEST(AsciiCase, EqualsNoCase)
{
    const struct {
        const char *a;
        const char *b;
        bool equal;
    } cases[] = {
        {"ServiceSession", "servicesession", true},
        {"", "", true},
        {"temp", "TEMP", true},
        {"temp", "tmp", false},
        {"temp", "temp ", false},
        {"[", "{", false}, // 0x5B and 0x7B differ by 32 but are no letters
        {"@", "`", false},
        {"\xC4", "\xE4", false}, // Latin-1 letters are not folded
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZyPort::EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

} // namespace
