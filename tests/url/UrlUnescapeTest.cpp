#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/UrlUnescape.h"

namespace {

struct Unescaped {
    const char *source;
    std::string decoded; // may hold zero bytes
};

class UrlUnescapeTable : public testing::TestWithParam<Unescaped> {};

TEST_P(UrlUnescapeTable, Decodes)
{
    const Unescaped &want = GetParam();
    const std::string source(want.source);
    std::vector<char> out(source.size() + 1, 'X');
    const int length = UrlUnescape(source.c_str(), out.data());
    ASSERT_EQ(length, static_cast<int>(want.decoded.size()));
    EXPECT_EQ(std::string(out.data(), length), want.decoded);
    EXPECT_EQ(out[length], '\0');

    std::string appended("pre");
    AppendUrlUnescaped(appended, source);
    EXPECT_EQ(appended, "pre" + want.decoded);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Table, UrlUnescapeTable,
    testing::Values(Unescaped{"", ""}, Unescaped{"plain/text?q=1", "plain/text?q=1"},
                    Unescaped{"a%2Fb", "a/b"}, Unescaped{"a%2fb", "a/b"}, Unescaped{"%41%42", "AB"},
                    Unescaped{"%e4%C3", "\xe4\xc3"}, Unescaped{"100%", "100%"}, Unescaped{"%", "%"},
                    Unescaped{"%4", "%4"}, Unescaped{"%zz", "%zz"}, Unescaped{"%4g", "%4g"},
                    Unescaped{"%g4", "%g4"},
                    // A '%' that starts no escape does not swallow the next one.
                    Unescaped{"%%41", "%A"},
                    // Decoded bytes are not decoded again.
                    Unescaped{"%2541", "%41"}, Unescaped{"%00", "\0"s},
                    Unescaped{"a%00b", "a\0b"s}));

TEST(UrlUnescape, NullPointers)
{
    char out[4];
    EXPECT_EQ(UrlUnescape(nullptr, out), -1);
    EXPECT_EQ(UrlUnescape("a", nullptr), -1);
}

} // namespace
