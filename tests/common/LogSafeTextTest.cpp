/*
 * Checks that control bytes are written as hex escapes before a text goes into a log, by the
 * function that returns a new string and by the wrapper that hands out a pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "ZyCommon/LogSafeText.h"

namespace {

struct Escaped {
    std::string text;
    const char *logged;
};

class LogSafeTextTable : public testing::TestWithParam<Escaped> {};

TEST_P(LogSafeTextTable, ControlBytesBecomeHexEscapes)
{
    const Escaped &c = GetParam();
    // A line break becomes visible characters, a\x0d\x0ab, so a text cannot start a new log line.
    EXPECT_EQ(ZyCommon::EscapeForLog(c.text), c.logged);
    const ZyCommon::LogSafeText safe(c.text);
    EXPECT_STREQ(safe.c_str(), c.logged);
    // A text that needs nothing is used in place.
    if (c.text == c.logged) {
        // Equal pointers prove that no copy was made; the source must therefore outlive the
        // wrapper.
        EXPECT_EQ(safe.c_str(), c.text.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogSafeTextTable,
    testing::Values(Escaped{"", ""}, Escaped{"http://a.example/?q=1", "http://a.example/?q=1"},
                    Escaped{"a\r\nb", "a\\x0d\\x0ab"},
                    Escaped{"\x01\x1f\x20\x7e\x7f", "\\x01\\x1f ~\\x7f"},
                    Escaped{"tab\there", "tab\\x09here"},
                    // Bytes above 0x7F (UTF-8, code pages) stay; so does a backslash.
                    Escaped{"\xc3\xa4\\x41\x80", "\xc3\xa4\\x41\x80"}));

TEST(LogSafeText, NullStaysNull) { EXPECT_EQ(ZyCommon::LogSafeText(nullptr).c_str(), nullptr); }

} // namespace
