// The compiler on the test tree: what each URL is rated, which lines are
// reported, and the bytes it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Compiler.h"
#include "RatingDb.h"
#include "RatingDbSupport.h"

namespace {

using Zidarir::CategorySet;

// No temporary file of the compile (OUT.tmp...) is left beside out.
bool NoTemporaryBeside(const std::string &out)
{
    const std::filesystem::path path(out);
    const std::string prefix = path.filename().string() + ".tmp";
    for (const auto &entry : std::filesystem::directory_iterator(path.parent_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            return false;
    return true;
}

struct CompiledTree : ::testing::Test {
    void SetUp() override
    {
        const std::string tree = (DataFolder() / "tree").string();
        std::string error;
        bytes = Zidarir::CompileTreeToBytes(
            tree, Zidarir::ReadCategoryMap(tree + "/categories.map"), report, &error);
        ASSERT_FALSE(bytes.empty()) << error;
        ASSERT_TRUE(
            db.Open(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), &error))
            << error;
    }

    std::string Rated(const std::string &host, const std::string &path)
    {
        CategorySet set;
        return db.Rate(host, path, set) ? Describe(set) : "unknown";
    }

    Zidarir::CompileReport report;
    std::string bytes;
    Zidarir::RatingDb db;
};

TEST_F(CompiledTree, RatesEveryKindOfEntry)
{
    const struct {
        const char *host;
        const char *path;
        const char *rated;
    } cases[] = {
        // a name in two categories: both, credibility from the one that states it
        {"casino.example", "/", "4A,27 level=1 score=10"},
        {"www.casino.example", "/x", "4A,27 level=1 score=10"},
        {"CASINO.Example.", "/", "4A,27 level=1 score=10"},
        {"notcasino.example", "/", "unknown"},
        {"example", "/", "unknown"},
        // upper case and a trailing dot in the list; a leading dot
        {"bet.example", "/", "4A level=- score=-"},
        {"poker.example", "/", "4A level=- score=-"},
        {"a.b.poker.example", "/", "4A level=- score=-"},
        // five categories: the first four in map order
        {"multi.example", "/", "4A,27,30,31 level=1 score=10"},
        // the host's own categories first, then its parent's
        {"sub.multi.example", "/", "27,4A,30,31 level=1 score=10"},
        // URL prefixes: whole segments, any case, below a listed domain
        {"news.example", "/ads", "31,1C level=- score=60"},
        {"news.example", "/ADS/x.html?q=1", "31,1C level=- score=60"},
        {"news.example", "//ads//", "31,1C level=- score=60"},
        {"news.example", "/adsx", "31 level=- score=-"},
        {"news.example", "/x/ads", "31 level=- score=-"},
        {"shop.example", "/banner/x/y", "1C level=- score=60"},
        {"www.shop.example", "/Banner/X", "1C level=- score=60"},
        {"shop.example", "/banner", "unknown"},
        {"shop.example", "/banner/xy", "unknown"},
        // a URL entry of a whole host covers its paths, not the names under it
        {"tracker.example", "/anything", "1C level=- score=60"},
        {"tracker.example", "", "1C level=- score=60"},
        {"a.tracker.example", "/anything", "unknown"},
        {"adult.example", "/", "3A level=2 score=-"},
        // lines that were reported are not in the database
        {"wild.example", "/", "unknown"},
        {"x.example", "/a", "unknown"},
        {"", "/", "unknown"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Rated(c.host, c.path), c.rated) << c.host << c.path;
    // A host longer than any stored name is still rated by its listed parents.
    const std::string label(60, 'a');
    const std::string longHost =
        label + "." + label + "." + label + "." + label + "." + label + ".www.casino.example";
    EXPECT_EQ(Rated(longHost, "/"), "4A,27 level=1 score=10");
    EXPECT_EQ(Rated(std::string(300, 'a'), "/"), "unknown");
}

TEST_F(CompiledTree, ReportsBadLinesWithFileAndLineAndCountsTheRest)
{
    const std::string tree = (DataFolder() / "tree").string();
    const std::vector<std::string> expected = {
        tree + "/gambling/domains:7: not a domain (character not allowed in a domain): "
               "\"bad domain\"",
        tree + "/gambling/domains:8: not a domain (character not allowed in a domain): "
               "\"*.wild.example\"",
        tree + "/ads/urls:4: not a URL (bad port): \"ftp://x.example/a\"",
        tree + "/ads/urls:5: not a URL (blank in the path): \"news.example/a b\"",
    };
    EXPECT_EQ(report.problems, expected);
    EXPECT_EQ(report.domains, 8u);
    EXPECT_EQ(report.urls, 3u);
    EXPECT_EQ(report.duplicates, 1u);
    EXPECT_EQ(report.overfull, 1u);
    EXPECT_EQ(report.bytes, bytes.size());
    EXPECT_EQ(db.RecordCount(), 11u);
}

// The checked-in database was written by the compiler from the same tree: the
// bytes do not depend on the system that compiles them.
TEST_F(CompiledTree, WritesTheSameBytesOnEverySystem)
{
    EXPECT_EQ(bytes, ReadBytes(DataFolder() / "tree.zrdb"));
}

TEST(Compiler, RefusesABrokenMapAndWritesNothing)
{
    CTempFolder folder("zyratings");
    const std::string dir = folder.Path().string();
    WriteBytes(folder.Path() / "categories.map",
               "good = 4A\nnoequals\nbad = 4G\nlevels = 30, level 4\ngood = 31\n../up = 1\n");
    Zidarir::CompileReport report;
    std::string error;
    const std::string out = dir + "/out.zrdb";
    EXPECT_FALSE(Zidarir::CompileTree(dir, dir + "/categories.map", out, report, &error));
    EXPECT_EQ(error, "the category map has errors");
    const std::string map = dir + "/categories.map";
    const std::vector<std::string> expected = {
        map + ":2: expected \"folder = code\"",
        map + ":3: category must be one or two hexadecimal digits, found \"4G\"",
        map + ":4: level must be 0 to 3",
        map + ":5: folder \"good\" mapped twice",
        map + ":6: bad folder name \"../up\"",
    };
    EXPECT_EQ(report.problems, expected);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(NoTemporaryBeside(out));
}

TEST(Compiler, ReplacesAnOldDatabaseWhole)
{
    CTempFolder folder("zyratings");
    const auto root = folder.Path();
    std::filesystem::create_directories(root / "a");
    WriteBytes(root / "categories.map", "a = 4A\nempty = 27\n");
    WriteBytes(root / "a" / "domains", "one.example\n");
    WriteBytes(root / "out.zrdb", "an older file that is longer than the new database will be");
    Zidarir::CompileReport report;
    std::string error;
    ASSERT_TRUE(Zidarir::CompileTree(root.string(), (root / "categories.map").string(),
                                     (root / "out.zrdb").string(), report, &error))
        << error;
    // A mapped folder without lists is reported, not fatal; so is a file at
    // the top that is no category.
    ASSERT_EQ(report.problems.size(), 2u);
    EXPECT_NE(report.problems[0].find("empty/: neither a \"domains\", a \"urls\" nor an "
                                      "\"expressions\" list"),
              std::string::npos);
    EXPECT_NE(report.problems[1].find("out.zrdb: not a category folder; skipped"),
              std::string::npos);
    const std::string bytes = ReadBytes(root / "out.zrdb");
    Zidarir::RatingDb db;
    ASSERT_TRUE(
        db.Open(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), &error))
        << error;
    CategorySet set;
    EXPECT_TRUE(db.Rate("www.one.example", "/", set));
    EXPECT_TRUE(NoTemporaryBeside((root / "out.zrdb").string()));
}

} // namespace
