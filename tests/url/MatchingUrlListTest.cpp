/*
 * Pins which URLs a list entry matches and how the list behaves as a container. One table adds a
 * single entry to a fresh CMatchingUrlList and asks about a single URL; the later tests cover
 * refused entries, duplicates, clearing, moving and swapping. ReferenceWalk takes the same entries
 * and serves as the model for answers, but unlike the list it reorders its records on a match, so
 * the tests compare the order of both as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ReferenceWalk.h"
#include "url/MatchingUrl.h"
#include "url/MatchingUrlList.h"

namespace {

// Parses the text first, as the list takes a parsed URL; a text that does not parse counts as no
// match. The list is const here, so a lookup goes through its read-only interface.
bool ListMatches(const CMatchingUrlList &list, const char *text)
{
    CMatchingUrl url;
    return url.Parse(text) && list.IsMatch(url);
}

// Takes the walk by non-const reference because a match moves a record: the order of calls in a
// test matters.
bool WalkMatches(ReferenceWalk &walk, const char *text)
{
    CMatchingUrl url;
    return url.Parse(text) && walk.IsMatch(url);
}

// One entry, alone in its list, against one URL. The entry may hold wildcards; in the URL a '*' is
// an ordinary character.
struct EntryCase {
    const char *entry;
    const char *url;
    bool match;
};

class ListEntryMatch : public testing::TestWithParam<EntryCase> {};

TEST_P(ListEntryMatch, Matches)
{
    const EntryCase &want = GetParam();
    CMatchingUrlList list;
    // Must stop the test on failure: with the entry refused, the list would be empty and the rows
    // that expect no match would pass without testing anything.
    ASSERT_TRUE(list.AddUrl(want.entry));
    EXPECT_EQ(ListMatches(list, want.url), want.match);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListEntryMatch,
    testing::Values(
        EntryCase{"*", "http://any.example/x?y", true}, EntryCase{"*", "shop.example", true},
        // No scheme, no '/', no final '*': that site with the root path only.
        EntryCase{"shop.example", "shop.example", true},
        EntryCase{"shop.example", "SHOP.Example/", true},
        EntryCase{"shop.example", "shop.example/index.html", false},
        EntryCase{"shop.example", "http://shop.example/", false},
        // Scheme and host in any letter case on either side.
        EntryCase{"HTTP://SHOP.Example/Index.HTML", "http://shop.example/index.html", true},
        EntryCase{"http://shop.example/index.html", "HTTP://SHOP.EXAMPLE/INDEX.HTML", true},
        // A final '*' without '/' extends the site and allows any path.
        EntryCase{"http://shop.example*", "http://shop.example/any/path?q=1", true},
        EntryCase{"http://shop.example*", "http://shop.example.other.test/", true},
        EntryCase{"http://shop.example*", "http://shop.example:8080/", true},
        EntryCase{"http://shop.example*", "https://shop.example/", false},
        // The site includes scheme and port.
        EntryCase{"http://shop.example/*", "http://shop.example", true},
        EntryCase{"http://shop.example/*", "http://shop.example/x", true},
        EntryCase{"http://shop.example/*", "http://shop.example:8080/x", false},
        EntryCase{"http://shop.example/*", "https://shop.example/x", false},
        EntryCase{"http://shop.example:8080/", "http://shop.example:8080/", true},
        EntryCase{"http://shop.example:8080/", "http://shop.example/", false},
        EntryCase{"*.shop.example/*", "a.shop.example/x", true},
        EntryCase{"*.shop.example/*", "http://a.shop.example/x", true},
        EntryCase{"*.shop.example/*", "shop.example/x", false},
        EntryCase{"http://shop.example/a*", "http://shop.example", false},
        EntryCase{"http://shop.example/a*", "http://shop.example/abc", true},
        EntryCase{"*/a*b*c", "x/abc", true}, EntryCase{"*/a*b*c", "x/acb", false},
        // Escapes are decoded on both sides; an escaped '*' is a literal.
        EntryCase{"HTTP://SHOP.Example/Index.HTML", "http://shop.example/%49ndex.html", true},
        EntryCase{"http://shop.example/%41", "http://shop.example/a", true},
        EntryCase{"http://shop.example/%C3%84", "http://shop.example/%c3%84", true},
        EntryCase{"http://shop.example/a%2Ab", "http://shop.example/a*b", true},
        EntryCase{"http://shop.example/a%2Ab", "http://shop.example/a%2ab", true},
        EntryCase{"http://shop.example/a%2Ab", "http://shop.example/axb", false},
        // An escaped '/' splits neither entry nor URL.
        EntryCase{"http://shop.example%2Fa", "http://shop.example%2fa", true},
        EntryCase{"http://shop.example%2Fa", "http://shop.example/a", false},
        // IPv6 hosts compare in one fixed form.
        EntryCase{"http://fe80::1/", "http://FE80:0:0:0:0:0:0:1/", true},
        EntryCase{"http://fe80::1/", "http://fe80::2/", false},
        EntryCase{"http://::1/*", "http://0:0::1/x", true},
        EntryCase{"http://fe80::1*", "http://fe80:0:0::1/x", true},
        EntryCase{"fe80::1", "FE80::0:1", true}, EntryCase{"http://[::1]/", "http://[::1]/", true},
        EntryCase{"http://[::1]/", "http://[0::1]/", false},
        // A "://" in a query starts the host on both sides alike.
        EntryCase{"shop.example/r?u=http://x.test/y", "shop.example/r?u=http://X.test/y", true},
        EntryCase{"shop.example/r?u=http://x.test/y", "shop.example/r?u=http://x.test/z", false}));

TEST(MatchingUrlList, RefusesNullAndEmptyEntries)
{
    CMatchingUrlList list;
    EXPECT_FALSE(list.AddUrl(nullptr));
    EXPECT_FALSE(list.AddUrl(""));
    EXPECT_TRUE(list.empty());
    // A list without entries matches nothing, so a refused entry must not leave a record that
    // matches everything.
    EXPECT_FALSE(ListMatches(list, "http://shop.example/"));
}

TEST(MatchingUrlList, KeepsDuplicatesAndEmptiesOnRemoveAll)
{
    CMatchingUrlList list;
    ASSERT_TRUE(list.AddUrl("shop.example"));
    ASSERT_TRUE(list.AddUrl("shop.example"));
    // Adding does not look for an equal entry, so the size counts calls that succeeded, not
    // distinct entries.
    EXPECT_EQ(list.size(), 2u);
    list.RemoveAll();
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(ListMatches(list, "shop.example"));
}

// Names each record by the head of its site pattern, the text before the first '*':
// "shop.example*" gives "shop.example" and "*" gives an empty string. It is a template so that the
// walk's records and the list's can both be passed, whatever containers hold them.
template <typename Records>
std::vector<std::string> SiteOrder(const Records &records)
{
    std::vector<std::string> order;
    for (const CMatchingUrlRecord &record : records)
        order.push_back(record.GetSiteMatch().GetHead());
    return order;
}

// The reference walk moves the first matching record to the front; the
// compiled list answers alike and keeps the order of addition.
TEST(MatchingUrlList, MovesTheMatchingEntryToTheFront)
{
    ReferenceWalk walk;
    CMatchingUrlList list;
    for (const char *entry : {"one.test", "two.test", "three.test"})
        ASSERT_TRUE(walk.AddUrl(entry) && list.AddUrl(entry));

    // "one.test" is in front already, so this match changes nothing; "three.test" then moves from
    // last to first and the other two keep their relative order.
    EXPECT_TRUE(WalkMatches(walk, "one.test"));
    EXPECT_TRUE(WalkMatches(walk, "three.test"));
    EXPECT_EQ(SiteOrder(walk.records),
              (std::vector<std::string>{"three.test", "one.test", "two.test"}));

    // A walk that finds nothing must leave the order alone.
    EXPECT_FALSE(WalkMatches(walk, "four.test"));
    EXPECT_EQ(SiteOrder(walk.records),
              (std::vector<std::string>{"three.test", "one.test", "two.test"}));

    // The same three questions, now to the compiled list; a hit on the last entry must not move
    // it.
    EXPECT_TRUE(ListMatches(list, "one.test"));
    EXPECT_TRUE(ListMatches(list, "three.test"));
    EXPECT_FALSE(ListMatches(list, "four.test"));
    EXPECT_EQ(SiteOrder(list.GetRecords()),
              (std::vector<std::string>{"one.test", "two.test", "three.test"}));
}

TEST(MatchingUrlList, FirstMatchingEntryMoves)
{
    ReferenceWalk walk;
    for (const char *entry : {"other.test", "shop.example*", "*"})
        ASSERT_TRUE(walk.AddUrl(entry));
    // Both "shop.example*" and "*" match this URL, so the answer alone would not tell which entry
    // was found. The new order does: the earlier one moved and "*" stayed last.
    EXPECT_TRUE(WalkMatches(walk, "shop.example/x"));
    EXPECT_EQ(SiteOrder(walk.records),
              (std::vector<std::string>{"shop.example", "other.test", ""}));
}

TEST(MatchingUrlList, MovesWholeLists)
{
    CMatchingUrlList compiled;
    ASSERT_TRUE(compiled.AddUrl("shop.example"));

    // The target starts with two entries, so a size of 1 after the assignment shows that they were
    // replaced and not added to.
    CMatchingUrlList inPlace;
    ASSERT_TRUE(inPlace.AddUrl("old.example"));
    ASSERT_TRUE(inPlace.AddUrl("older.example"));
    inPlace = std::move(compiled);
    EXPECT_EQ(inPlace.size(), 1u);
    EXPECT_TRUE(ListMatches(inPlace, "shop.example"));
    EXPECT_FALSE(ListMatches(inPlace, "old.example"));

    CMatchingUrlList moved(std::move(inPlace));
    EXPECT_TRUE(ListMatches(moved, "shop.example"));

    CMatchingUrlList other;
    // Swapping with a new list must carry the entry across and leave the other side empty; both
    // ends are checked.
    other.Swap(moved);
    EXPECT_TRUE(moved.empty());
    EXPECT_TRUE(ListMatches(other, "shop.example"));
}

} // namespace
