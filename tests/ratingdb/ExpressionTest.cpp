// Expression entries: the URL text they are matched against, their place in a
// pass order (after the category's domains and URLs), a compile that refuses
// a bad pattern whole, the stored section, and linear-time matching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Compiler.h"
#include "Expressions.h"
#include "PassOrder.h"
#include "RatingDb.h"
#include "RatingDbSupport.h"
#include "RatingDbWriter.h"

namespace {

using Zidarir::CategorySet;

TEST(ExpressionText, IsTheUrlAsSquidGuardMatchesIt)
{
    const struct {
        const char *host, *path, *text;
    } cases[] = {
        {"Q.Example", "/Path/Up", "Q.Example/Path/Up"}, // case kept: the match ignores it
        {"q.example.", "/x", "q.example/x"},            // trailing dot of the host
        {"q.example", "//a///b", "q.example/a/b"},      // runs of "/"
        {"q.example", "/%73ex%2fb", "q.example/sex/b"}, // %XX decoded...
        {"q.example", "/c%20d", "q.example/c%20d"},     // ...but an encoded blank
        {"q.example", "/a?q=1#f", "q.example/a?q=1#f"}, // query and fragment kept
        {"q.example", "", "q.example"},                 // no path: no "/"
        {"q.example", "/%4", "q.example/%4"},           // a cut escape stays
    };
    for (const auto &c : cases)
        EXPECT_EQ(Zidarir::ExpressionText(c.host, c.path), c.text) << c.host << c.path;
}

struct ExpressionTree : ::testing::Test {
    void SetUp() override
    {
        if (!Zidarir::ExpressionsAvailable())
            GTEST_SKIP() << "this build matches no regular expressions";
        const auto root = folder.Path();
        std::filesystem::create_directories(root / "white");
        std::filesystem::create_directories(root / "porn");
        WriteBytes(root / "categories.map", "white = 11\nporn = 10\n");
        WriteBytes(root / "white" / "domains", "school.example\n");
        WriteBytes(root / "white" / "expressions", "^wiki\\.example/sex-education\n");
        WriteBytes(root / "porn" / "domains", "porn.example\n");
        WriteBytes(root / "porn" / "expressions", "(^|[-./])(sex|xxx)[0-9]*[-./]\n# a comment\n");
        std::string error;
        bytes = Zidarir::CompileTreeToBytes(
            root.string(), Zidarir::ReadCategoryMap((root / "categories.map").string()), report,
            &error);
        ASSERT_FALSE(bytes.empty()) << error;
        ASSERT_TRUE(
            db.Open(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), &error))
            << error;
        order = Zidarir::ParsePassOrder("[Order]\nCategories = 11, 10\n");
    }
    std::string InOrder(const std::string &host, const std::string &path)
    {
        CategorySet set;
        bool failed = false;
        const bool rated = Zidarir::RateInOrder(&db, order, host, path, set, &failed);
        EXPECT_FALSE(failed);
        return rated ? Describe(set) : "unknown";
    }
    std::string Merged(const std::string &host, const std::string &path)
    {
        CategorySet set;
        return db.Rate(host, path, set) ? Describe(set) : "unknown";
    }

    CTempFolder folder{"zyexpr"};
    Zidarir::CompileReport report;
    std::string bytes;
    Zidarir::RatingDb db;
    Zidarir::PassOrder order;
};

TEST_F(ExpressionTree, ComeAfterTheDomainsOfTheirCategoryInPassOrder)
{
    EXPECT_EQ(report.expressions, 2u);
    const struct {
        const char *host, *path, *ordered, *merged;
    } cases[] = {
        {"www.porn.example", "/", "10 level=- score=-", "10 level=- score=-"},
        {"free-SEX4.example", "/", "10 level=- score=-", "10 level=- score=-"},
        // white's expression decides before porn's: white comes first.
        {"wiki.example", "/sex-education/", "11 level=- score=-", "11,10 level=- score=-"},
        // white's domain decides before porn's expression.
        {"school.example", "/sex-ed/", "11 level=- score=-", "11,10 level=- score=-"},
        {"plain.example", "/essex", "unknown", "unknown"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(InOrder(c.host, c.path), c.ordered) << c.host << c.path;
        EXPECT_EQ(Merged(c.host, c.path), c.merged) << c.host << c.path;
    }
}

TEST_F(ExpressionTree, AreStoredInTheirOwnSectionOfAVersionTwoFile)
{
    EXPECT_EQ(Zidarir::ReadLe32(reinterpret_cast<const unsigned char *>(bytes.data()) +
                                Zidarir::kHdrVersion),
              Zidarir::kDbVersionExpressions);
    ASSERT_NE(db.Expressions(), nullptr);
    EXPECT_EQ(db.Expressions()->Codes(), (std::vector<uint8_t>{0x11, 0x10}));
    // A damaged section is refused, whatever the checksum says.
    std::string damaged = bytes;
    damaged[damaged.size() - 1] = 'x';
    Zidarir::RatingDb other;
    std::string error;
    EXPECT_FALSE(other.Open(reinterpret_cast<const unsigned char *>(damaged.data()), damaged.size(),
                            &error, false));
}

TEST(Expressions, ABadPatternStopsTheCompileWithItsFileAndLine)
{
    CTempFolder folder("zyexpr");
    const auto root = folder.Path();
    std::filesystem::create_directories(root / "a");
    WriteBytes(root / "categories.map", "a = 4A\n");
    WriteBytes(root / "a" / "domains", "one.example\n");
    WriteBytes(root / "a" / "expressions", "good\n(unclosed\n");
    WriteBytes(root / "out.zrdb", "the old database");
    Zidarir::CompileReport report;
    std::string error;
    EXPECT_FALSE(Zidarir::CompileTree(root.string(), (root / "categories.map").string(),
                                      (root / "out.zrdb").string(), report, &error));
    // Without a regular-expression engine the whole list is refused.
    const std::string where = Zidarir::ExpressionsAvailable()
                                  ? "/a/expressions:2: expression does not compile: "
                                  : "/a/expressions: this build matches no regular expressions";
    bool named = false;
    for (const std::string &problem : report.problems)
        named = named || problem.find(where) != std::string::npos;
    EXPECT_TRUE(named) << ::testing::PrintToString(report.problems);
    EXPECT_EQ(ReadBytes(root / "out.zrdb"), "the old database");
}

TEST(Expressions, ABuildWithoutAnEngineRefusesThemAtLoad)
{
    const std::vector<CategorySet> sets(1);
    std::string error;
    const std::string bytes = Zidarir::BuildRatingDb(sets, {}, &error, {{0x10, "porn"}});
    ASSERT_FALSE(bytes.empty()) << error;
    Zidarir::RatingDb db;
    const bool opened =
        db.Open(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), &error);
    EXPECT_EQ(opened, Zidarir::ExpressionsAvailable()) << error;
    if (!opened) {
        EXPECT_NE(error.find("matches no regular expressions"), std::string::npos) << error;
    }
}

// (a+)+$ against "aaa...ab" takes exponential time in a backtracking engine;
// here it must simply finish (ctest's time-out is the only bound).
TEST(Expressions, CatastrophicPatternsMatchInLinearTime)
{
    if (!Zidarir::ExpressionsAvailable())
        GTEST_SKIP() << "this build matches no regular expressions";
    std::string error;
    const auto sets = Zidarir::ExpressionSets::Build(
        {{0x10, "(a+)+$"}, {0x10, "^(a|aa)*c"}, {0x11, "(x+x+)+y"}}, &error);
    ASSERT_TRUE(sets) << error;
    const std::string text = "q.example/" + std::string(200000, 'a') + "b";
    EXPECT_EQ(sets->Matches(0x10, text), Zidarir::ExpressionSets::Match::kNo);
    EXPECT_EQ(sets->Matches(0x10, text + "aaa"), Zidarir::ExpressionSets::Match::kYes);
    // Bytes that are no UTF-8 (a decoded "%E9") are matched as they are.
    EXPECT_EQ(sets->Matches(0x10, "q.example/caf\xe9/aaa"), Zidarir::ExpressionSets::Match::kYes);
    EXPECT_EQ(sets->Matches(0x11, "q.example/" + std::string(200000, 'x')),
              Zidarir::ExpressionSets::Match::kNo);
}

} // namespace
