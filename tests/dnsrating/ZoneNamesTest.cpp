// The names and answer texts the zone writer and the DNS client share.
#include <gtest/gtest.h>

#include "ZoneNames.h"

namespace {

using Zidarir::ZoneAnswer;

// Pins down the text formats on both sides of a lookup: how a rating key becomes a DNS name, which
// keys a URL is looked up under and in what order, and how an answer text is read and written.
// Conversions are compared with exact strings, because a name or answer that differs in one
// character no longer matches what the other side uses.
TEST(ZoneNames, KeysBecomeNames)
{
    // Path segments go in reverse before "_p", which keeps "news.example/sport" apart from a host
    // "sport.news.example". A segment unfit for a label is replaced by "h--" and 16 hex digits;
    // one that already starts with "h--" is replaced too, so it cannot pass for such a label.
    const struct {
        const char *key;
        const char *name; // null: not published
    } cases[] = {
        {"casino.example", "casino.example"},
        {"example", "example"},
        {"news.example/", "_p.news.example"},
        {"news.example/sport/betting", "betting.sport._p.news.example"},
        {"odd.example/a%20b", "h--f0c12aefbd050849._p.odd.example"},
        {"odd.example/h--x", "h--7bc38ecdc2280bf3._p.odd.example"},
        {"bad_char$.example", nullptr},
        {"a..example", nullptr},
        {"x.example//y", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        std::string name;
        const bool published = Zidarir::KeyToDnsName(c.key, name);
        EXPECT_EQ(published, c.name != nullptr);
        // The check above reports a mismatch; this guard keeps a null name out of the string
        // comparison.
        if (c.name != nullptr && published) {
            EXPECT_EQ(name, c.name);
        }
    }
    std::string name;
    // Each label is within DNS's 63 bytes; it is the total of 243 characters that is refused.
    EXPECT_FALSE(Zidarir::KeyToDnsName(std::string(60, 'a') + "." + std::string(60, 'b') + "." +
                                           std::string(60, 'c') + "." + std::string(60, 'd'),
                                       name));
}

TEST(ZoneNames, UrlIsAskedInRatingOrder)
{
    Zidarir::RatingKeys keys;
    ASSERT_TRUE(Zidarir::CandidateKeys("WWW.News.Example.", "/Sport/betting/x.html?q=1", keys));
    const std::vector<std::string> expected = {"www.news.example",
                                               "news.example",
                                               "example",
                                               "news.example/sport/betting/x.html",
                                               "news.example/sport/betting",
                                               "news.example/sport",
                                               "news.example/"};
    EXPECT_EQ(keys.keys, expected);
    // Both are indexes into keys: 3 is the first key with a path, 1 is "news.example", the host
    // those path keys start with.
    EXPECT_EQ(keys.prefixStart, 3u);
    EXPECT_EQ(keys.keyHost, 1u);
    ASSERT_TRUE(Zidarir::CandidateKeys("evil.example", "/", keys));
    EXPECT_EQ(keys.keyHost, 0u);
    EXPECT_EQ(keys.keys.size(), 3u);
    EXPECT_FALSE(Zidarir::CandidateKeys("", "/", keys));
}

TEST(ZoneNames, AnswersRoundTrip)
{
    // Fields stand in the order FormatAnswer writes them. "zr1 s=0" and "zr1" must stay distinct,
    // so a score of zero is not the same as no score.
    const char *texts[] = {
        "zr1 c=4a", "zr1 c=4a,27,00,ff l=1 s=10", "zr1 c=31 p", "zr1 p", "zr1 s=0", "zr1"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        ZoneAnswer answer;
        ASSERT_TRUE(Zidarir::ParseAnswer(text, answer));
        EXPECT_EQ(Zidarir::FormatAnswer(answer), text);
    }
}

TEST(ZoneNames, MalformedAnswersAreRefused)
{
    // Spacing is strict, and a repeated field is refused even when both values agree, as in "l=1
    // l=1".
    const char *texts[] = {"",        "zr2 c=4a",    "zr1c=4a",   "zr1 c=4a ", "zr1  c=4a",
                           "zr1 c=",  "zr1 c=4a,",   "zr1 c=100", "zr1 c=4g",  "zr1 c=1,2,3,4,5",
                           "zr1 l=4", "zr1 s=256",   "zr1 s=-1",  "zr1 p p",   "zr1 c=4a c=27",
                           "zr1 x=1", "zr1 l=1 l=1", "casino"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        ZoneAnswer answer;
        EXPECT_FALSE(Zidarir::ParseAnswer(text, answer));
    }
}

} // namespace
