// The pass order of a policy: which one category rates a URL that several
// categories cover, by squidGuard's covering rules, and the [Order] section
// that names it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Names.h"
#include "PassOrder.h"
#include "RatingDb.h"
#include "RatingDbSupport.h"
#include "RatingDbWriter.h"

namespace {

using Zidarir::CategorySet;

CategorySet SetOf(std::vector<uint8_t> codes)
{
    CategorySet set;
    for (const uint8_t code : codes)
        set.codes[set.count++] = code;
    return set;
}

// white 11, porn 10, gambling 12, news 13; some names in several of them.
struct Listed {
    const char *entry;
    bool url;
    uint16_t set;
};
const std::vector<CategorySet> kSets = {SetOf({0x10}), SetOf({0x11}), SetOf({0x12}),
                                        SetOf({0x10, 0x12}), SetOf({0x13})};
const Listed kListed[] = {
    {"bad.example", false, 0},           {"www.bad.example", false, 1},
    {"casino.example", false, 3},        {"10.1.2.3", false, 4},
    {"news.example/sport/bet", true, 2}, {"www.x.example/a", true, 0},
    {"ftp.f.example/d", true, 0},        {"z.example", true, 2},
    {"free.example/white", true, 1},
};

struct OrderedLookup : ::testing::Test {
    void SetUp() override
    {
        std::vector<Zidarir::DbName> names;
        for (const Listed &item : kListed) {
            std::string key, why;
            ASSERT_TRUE(item.url ? Zidarir::ParseUrlEntry(item.entry, key, why)
                                 : Zidarir::ParseDomainEntry(item.entry, key, why))
                << item.entry << ": " << why;
            names.push_back({key, item.set});
        }
        std::sort(names.begin(), names.end(),
                  [](const auto &a, const auto &b) { return a.key < b.key; });
        std::string error;
        bytes = Zidarir::BuildRatingDb(kSets, names, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        ASSERT_TRUE(
            db.Open(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), &error))
            << error;
    }

    // "10" (the category given) or "-" (none covers it).
    std::string Rate(const std::string &orderText, const std::string &host, const std::string &path)
    {
        CategorySet set;
        const Zidarir::PassOrder order = Zidarir::ParsePassOrder(orderText);
        if (!Zidarir::RateInOrder(&db, order, host, path, set))
            return "-";
        EXPECT_EQ(set.count, 1);
        return Zidarir::CategoryCodeText(set.codes[0]);
    }

    std::string bytes;
    Zidarir::RatingDb db;
};

constexpr char kWhiteFirst[] = "[Order]\nCategories = 11, 7F, 10, 12\nAddresses = 7F\n";
constexpr char kPornFirst[] = "[order]\ncategories=10,11,12 ; porn before the whitelist\n";

TEST_F(OrderedLookup, TheFirstListedCategoryThatCoversTheUrlRatesIt)
{
    struct Case {
        const char *order, *host, *path, *expected;
    } cases[] = {
        // A domain covers itself and its subdomains; the more specific name
        // does not win, the order does.
        {kWhiteFirst, "bad.example", "/", "10"},
        {kWhiteFirst, "a.bad.example", "/x", "10"},
        {kWhiteFirst, "www.bad.example", "/", "11"},
        {kPornFirst, "www.bad.example", "/", "10"},
        {kWhiteFirst, "BAD.Example.", "/", "10"},
        {kWhiteFirst, "notbad.example", "/", "-"},
        // A name in two categories: the one listed first.
        {kWhiteFirst, "casino.example", "/", "10"},
        {"[Order]\nCategories = 12, 10\n", "casino.example", "/", "12"},
        // A category the order does not list is never given.
        {kWhiteFirst, "10.1.2.3", "/", "7F"},
        {kPornFirst, "10.1.2.3", "/", "-"},
        // Addresses: digits and dots only.
        {kWhiteFirst, "192.168.1.1", "/", "7F"},
        {kWhiteFirst, "3232235777", "/", "7F"},
        {kWhiteFirst, "1.example", "/", "-"},
        // URL entries: a text prefix of host and path, any case, no subdomains.
        {kWhiteFirst, "news.example", "/sport/bet", "12"},
        {kWhiteFirst, "news.example", "/Sport/Bet/today.html", "12"},
        {kWhiteFirst, "news.example", "/sport/betting", "12"},
        {kWhiteFirst, "news.example", "//sport/bet?x=1", "12"},
        {kWhiteFirst, "news.example", "/sport/be", "-"},
        {kWhiteFirst, "a.news.example", "/sport/bet", "-"},
        {kWhiteFirst, "www2.news.example", "/sport/bet", "12"},
        {kWhiteFirst, "web.news.example", "/sport/bet", "12"},
        {kWhiteFirst, "ftp3.news.example", "/sport/bet", "12"},
        {kWhiteFirst, "wwwx.news.example", "/sport/bet", "-"},
        {kWhiteFirst, "www.x.example", "/a/b", "10"},
        {kWhiteFirst, "ftp.f.example", "/d", "10"},
        {kWhiteFirst, "f.example", "/d", "-"},
        {kWhiteFirst, "z.example", "/", "12"},
        {kWhiteFirst, "z.example", "/any/path", "12"},
        {kWhiteFirst, "free.example", "/white/page", "11"},
        {kWhiteFirst, "free.example", "/black", "-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rate(c.order, c.host, c.path), c.expected) << c.order << " " << c.host << c.path;
}

TEST_F(OrderedLookup, TheOrderSectionKeepsOnlyValidCodesOnce)
{
    const Zidarir::PassOrder order = Zidarir::ParsePassOrder(
        "[Engine]\nCategories = 01\n[ORDER]\n; comment\nCategories = 11, x, 80, 0, 11, 7f,1\n"
        "Addresses = 7F\n[Default]\nCategories = 02\n");
    EXPECT_EQ(order.codes, (std::vector<uint8_t>{0x11, 0x7F, 0x01}));
    EXPECT_EQ(order.addressCode, 0x7F);
    CategorySet set;
    EXPECT_TRUE(Zidarir::ParsePassOrder("[Engine]\nCategories = 01\n").Empty());
    // An order without codes rates with no category: a pass list of "none".
    const Zidarir::PassOrder none = Zidarir::ParsePassOrder("[Order]\nCategories =\n");
    EXPECT_FALSE(none.Empty());
    EXPECT_FALSE(Zidarir::RateInOrder(&db, none, "bad.example", "/", set));
    // Without a database only the address category can cover a host.
    EXPECT_TRUE(Zidarir::RateInOrder(nullptr, order, "10.0.0.1", "/", set));
    EXPECT_FALSE(Zidarir::RateInOrder(nullptr, order, "bad.example", "/", set));
    EXPECT_FALSE(Zidarir::RateInOrder(&db, order, "", "/", set));
}

} // namespace
