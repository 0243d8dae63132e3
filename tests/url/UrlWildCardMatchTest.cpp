#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "RandomText.h"
#include "url/UrlWildCardMatch.h"

namespace {

struct Compiled {
    const char *pattern;
    const char *head;
    std::vector<std::string> middle;
    const char *tail;
    bool exact;
};

class WildCardCompile : public testing::TestWithParam<Compiled> {};

TEST_P(WildCardCompile, SplitsAtStars)
{
    const Compiled &want = GetParam();
    CUrlWildCardMatch match;
    ASSERT_TRUE(match.SetPattern(want.pattern));
    EXPECT_EQ(match.GetHead(), want.head);
    EXPECT_EQ(match.GetMiddle(), want.middle);
    EXPECT_EQ(match.GetTail(), want.tail);
    EXPECT_EQ(match.IsExact(), want.exact);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WildCardCompile,
    testing::Values(
        Compiled{"abc", "abc", {}, "", true}, Compiled{"abc*", "abc", {}, "", false},
        Compiled{"*abc", "", {}, "abc", false}, Compiled{"*abc*", "", {"abc"}, "", false},
        Compiled{"a*b*c", "a", {"b"}, "c", false},
        Compiled{"a**b***c*d", "a", {"b", "c"}, "d", false}, Compiled{"*", "", {}, "", false},
        Compiled{"**", "", {}, "", false}, Compiled{"", "", {}, "", false},
        // Split first, then decode and fold: "%2A" is a literal '*'.
        Compiled{"A%2a*%42%2A", "a*", {}, "b*", false}, Compiled{"*%2A*", "", {"*"}, "", false}));

TEST(WildCardMatch, NullPatternAndNoPatternMatchEverything)
{
    CUrlWildCardMatch none;
    CUrlWildCardMatch null;
    ASSERT_TRUE(null.SetPattern(static_cast<const char *>(nullptr)));
    for (const char *text : {"", "a", "http://shop.example"}) {
        EXPECT_TRUE(none.IsMatch(text)) << text;
        EXPECT_TRUE(null.IsMatch(text)) << text;
    }
}

TEST(WildCardMatch, SetPatternReplacesTheEarlierPattern)
{
    CUrlWildCardMatch match;
    ASSERT_TRUE(match.SetPattern("a*b"));
    ASSERT_TRUE(match.SetPattern("c"));
    EXPECT_TRUE(match.IsMatch("c"));
    EXPECT_FALSE(match.IsMatch("ab"));
}

struct Matched {
    const char *pattern;
    const char *text;
    bool match;
};

class WildCardMatchTable : public testing::TestWithParam<Matched> {};

TEST_P(WildCardMatchTable, Matches)
{
    const Matched &want = GetParam();
    CUrlWildCardMatch match;
    ASSERT_TRUE(match.SetPattern(want.pattern));
    EXPECT_EQ(match.IsMatch(want.text), want.match);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WildCardMatchTable,
    testing::Values(Matched{"a*b*c", "abc", true}, Matched{"a*b*c", "acb", false},
                    Matched{"a*b*c", "abcbc", true},
                    // Head and tail may not overlap.
                    Matched{"ab*ba", "aba", false}, Matched{"ab*ba", "abba", true},
                    Matched{"abc", "ab", false}, Matched{"abc", "abcd", false},
                    Matched{"?.[x]", "?.[x]", true}, Matched{"?", "a", false},
                    Matched{"*a%2Ab", "xa*b", true}, Matched{"*a%2Ab", "xaxb", false}));

// The plain meaning of a '*' pattern, by trying every split.
bool ReferenceMatch(std::string_view pattern, std::string_view text)
{
    if (pattern.empty())
        return text.empty();
    if (pattern.front() == '*') {
        for (size_t skip = 0; skip <= text.size(); ++skip) {
            if (ReferenceMatch(pattern.substr(1), text.substr(skip)))
                return true;
        }
        return false;
    }
    return !text.empty() && text.front() == pattern.front() &&
           ReferenceMatch(pattern.substr(1), text.substr(1));
}

TEST(WildCardMatch, AgreesWithReferenceOnRandomPatterns)
{
    std::mt19937 random(20240611);
    for (int round = 0; round < 200000; ++round) {
        const std::string pattern = RandomText(random, "ab*", 8);
        const std::string text = RandomText(random, "ab", 10);
        CUrlWildCardMatch match;
        ASSERT_TRUE(match.SetPattern(pattern));
        // An empty pattern matches every text.
        const bool expected = pattern.empty() || ReferenceMatch(pattern, text);
        ASSERT_EQ(match.IsMatch(text), expected)
            << "pattern \"" << pattern << "\" text \"" << text << "\"";
    }
}

} // namespace
