// Ratings from several threads while the rating engine is started again and
// again with another database: every answer comes whole from one database or
// the other (or "not started"); the sanitizers watch the mappings.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Compiler.h"
#include "RatingDbSupport.h"
#include "RatingLibrary.h"

namespace {

// Rates one host from four threads while the main thread stops the library, names the other
// database in the control file and starts it again. CompileOne builds each database from a tree
// with a single category c, so both list casino.example but under different codes, 4A and 27, and
// the code in an answer tells which database gave it. A failed assertion here leaves only this
// helper, not the test that called it.
void CompileOne(const std::filesystem::path &root, const std::string &code,
                const std::filesystem::path &out)
{
    std::filesystem::create_directories(root / "c");
    WriteBytes(root / "categories.map", "c = " + code + "\n");
    WriteBytes(root / "c" / "domains", "casino.example\n");
    Zidarir::CompileReport report;
    std::string error;
    ASSERT_TRUE(Zidarir::CompileTree(root.string(), (root / "categories.map").string(),
                                     out.string(), report, &error))
        << error;
}

TEST(DatabaseReload, RatingsInFlightFinishOnTheDatabaseTheyBegan)
{
    CEngineLoader copy; // a private copy of the rating library
    CTempFolder trees("zyreload");
    CompileOne(trees.Path() / "a", "4A", copy.Folder() / "a.zrdb");
    CompileOne(trees.Path() / "b", "27", copy.Folder() / "b.zrdb");
    const auto control = [&](const char *db) {
        copy.WriteFile("Zidarir.ini",
                       std::string("[Engine]\nSnapshots=snapshots\nDatabase=") + db + "\n");
    };

    RatingLibrary library;
    std::string error;
    ASSERT_TRUE(library.Load((copy.Folder() / "Zidarir.dll").string(), &error)) << error;
    control("a.zrdb");
    ASSERT_EQ(library.Start(""), 1);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, fromA{0}, fromB{0};
    std::vector<std::thread> raters;
    for (int t = 0; t < 4; ++t) {
        raters.emplace_back([&] {
            const std::string host = "www.casino.example";
            while (!stop.load()) {
                ZY_UF_RATING_RESULT result{};
                const int32_t status = library.Rate(host, "/", result);
                if (status == -301)
                    continue; // between two starts
                // An answer counts for a database only if it has exactly one category with that
                // database's code; a mixture or any other status falls to wrong.
                const bool a =
                    status == 1 && result.dwCategoryCount == 1 && result.ai8Categories[0] == 0x4A;
                const bool b =
                    status == 1 && result.dwCategoryCount == 1 && result.ai8Categories[0] == 0x27;
                ++(a ? fromA : b ? fromB : wrong);
            }
        });
    }
    // The library starts on a.zrdb, so odd rounds switch to b.zrdb and even ones back; each start
    // changes the database.
    for (int round = 1; round <= 40; ++round) {
        EXPECT_EQ(library.Stop(), 1);
        control(round % 2 != 0 ? "b.zrdb" : "a.zrdb");
        EXPECT_EQ(library.Start(""), 1);
        std::this_thread::yield();
    }
    // The threads use library and the counters by reference, so they are joined before the totals
    // are read and the library is stopped for good.
    stop = true;
    for (auto &t : raters)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(fromA.load() + fromB.load(), 0);
    EXPECT_EQ(library.Stop(), 1);
}

} // namespace
