// The list decision with plain and bare forms against the literal walk: for
// random lists and URLs (many of them disguised), the whitelist passes exactly
// what the walk whitelists in the given and the plain form, the blacklist
// blocks what the walk blacklists in any form (given, plain, bare); and a URL
// that is its own
// plain and bare form is decided exactly as the walk decides the URL alone,
// and every URL that the cheap look calls plain is one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "RandomText.h"
#include "ReferenceWalk.h"
#include "engine/ListDecision.h"
#include "url/MatchingUrl.h"
#include "url/OrdinaryUrl.h"
#include "url/PlainUrl.h"

namespace {

bool WalkMatches(ReferenceWalk &walk, const std::string &text)
{
    CMatchingUrl url;
    return url.Parse(text.c_str()) && walk.IsMatch(url);
}

struct Texts {
    std::string given;
    std::string plain;
    std::string bare;
};

EListDecision ByWalk(ReferenceWalk &white, ReferenceWalk &black, const Texts &texts,
                     bool defaultBlock)
{
    if (WalkMatches(white, texts.given) && WalkMatches(white, texts.plain))
        return LIST_DECISION_WHITE;
    if (defaultBlock)
        return LIST_DECISION_DEFAULT_BLOCK;
    if (WalkMatches(black, texts.given) || WalkMatches(black, texts.plain) ||
        WalkMatches(black, texts.bare))
        return LIST_DECISION_BLACK;
    return LIST_DECISION_NONE;
}

template <size_t N>
const char *Pick(std::mt19937 &random, const char *const (&choices)[N])
{
    return choices[std::uniform_int_distribution<size_t>(0, N - 1)(random)];
}

std::string RandomUrl(std::mt19937 &random, const char *alphabet)
{
    static const char *const kStarts[] = {
        "", "http://", "https://", "http://u@", "HTTP://a:b@", "ws://", "foo://"};
    static const char *const kHosts[] = {
        "a.b", "a.b.",  "0x7f.1", "127.0.0.1", "2130706433",         "b",
        "A.B", "%61.b", "[::1]",  "[0::1]",    "[::ffff:127.0.0.1]", "a\tb"};
    static const char *const kPorts[] = {"", "", ":80", ":443", ":8"};
    std::string url = Pick(random, kStarts);
    url += Pick(random, kHosts);
    url += Pick(random, kPorts);
    return url + RandomText(random, alphabet, 10);
}

TEST(PlainDecision, AgreesWithTheWalkOnBothForms)
{
    std::mt19937 random(1224);
    int disguised = 0;
    int decided[4] = {0, 0, 0, 0};
    for (int round = 0; round < 3000; ++round) {
        CUrlListPair lists;
        ReferenceWalk white, black;
        for (int i = std::uniform_int_distribution<int>(0, 8)(random); i > 0; --i) {
            const std::string w = RandomUrl(random, "ab/.*");
            const std::string b = RandomUrl(random, "ab/.*#");
            ASSERT_EQ(lists.m_whiteList.AddUrl(w.c_str()), white.AddUrl(w.c_str()));
            ASSERT_EQ(lists.AddToBlacklist(b), black.AddUrl(b.c_str()));
            std::string bracketed, bareEntry;
            if (PlainAddressEntry(b, bracketed, bareEntry)) {
                for (const std::string &twin : {bracketed, bareEntry}) {
                    if (!twin.empty()) {
                        ASSERT_TRUE(black.AddUrl(twin.c_str()));
                    }
                }
            }
        }
        for (int u = 0; u < 30; ++u) {
            // Every other URL with escapes of '.', '/', '\\', '#' and letters,
            // backslashes, tabs, queries and path parameters.
            const std::string url =
                RandomUrl(random, u % 2 ? "ab/.#?;" : "ab/.#%2e5cf3\\\t?;\xC0\xAE");
            Texts texts;
            MakePlainUrl(url, texts.plain);
            MakeBareUrl(url, texts.bare);
            texts.given = url;
            const bool same = texts.plain == url;
            if (IsPlainAlready(url)) {
                ASSERT_TRUE(same) << url;
            }
            disguised += same ? 0 : 1;
            CMatchingUrl g, p, b;
            ASSERT_TRUE(g.Parse(texts.given.c_str()) && p.Parse(texts.plain.c_str()) &&
                        b.Parse(texts.bare.c_str()));
            UrlListForms forms;
            forms.given = &g;
            forms.plain = same ? nullptr : &p;
            forms.bare = texts.bare == url ? nullptr : &b;
            for (const bool defaultBlock : {false, true}) {
                const EListDecision got = DecideByLists(lists, forms, defaultBlock);
                ++decided[got];
                ASSERT_EQ(got, ByWalk(white, black, texts, defaultBlock))
                    << "URL \"" << url << "\" plain \"" << texts.plain << "\" bare \"" << texts.bare
                    << "\"";
                if (same && texts.bare == url) {
                    ASSERT_EQ(got, ByWalk(white, black, Texts{url, url, url}, defaultBlock)) << url;
                }
            }
        }
    }
    EXPECT_GT(disguised, 10000); // many random URLs here are disguised
    // Every decision occurs often enough to be compared.
    for (const int count : decided)
        EXPECT_GT(count, 100);
}

// The question about the cut of an ordinary URL goes only to the blacklist
// entries whose path pattern is exact or has a tail: for random lists and
// ordinary URLs with a query, the answer is the whole blacklist's.
TEST(PlainDecision, TheCutOfAnOrdinaryUrlAsksOnlyTheTailEntries)
{
    std::mt19937 random(1226);
    int cut = 0;
    int blockedByCut = 0;
    for (int round = 0; round < 3000; ++round) {
        CUrlListPair lists;
        for (int i = std::uniform_int_distribution<int>(0, 8)(random); i > 0; --i)
            lists.AddToBlacklist("http://a.b" + RandomText(random, "ab/?*", 6));
        for (int u = 0; u < 30; ++u) {
            const std::string url = "http://a.b/" + RandomText(random, "ab/?", 8);
            OrdinaryUrl layout;
            if (!SurveyOrdinaryUrl(url, layout) || layout.fileEnd == url.size())
                continue;
            ++cut;
            CMatchingUrl given, bare;
            ASSERT_TRUE(given.Parse(url) &&
                        bare.Parse(std::string_view(url).substr(0, layout.fileEnd)));
            UrlListForms forms;
            forms.given = &given;
            forms.bare = &bare;
            const EListDecision whole = DecideByLists(lists, forms, false);
            forms.bareIsCut = true;
            ASSERT_EQ(DecideByLists(lists, forms, false), whole) << url;
            forms.bare = nullptr;
            blockedByCut += whole == LIST_DECISION_BLACK &&
                            DecideByLists(lists, forms, false) == LIST_DECISION_NONE;
        }
    }
    EXPECT_GT(cut, 10000);
    EXPECT_GT(blockedByCut, 500); // the cut decides often enough to be compared
}

} // namespace
