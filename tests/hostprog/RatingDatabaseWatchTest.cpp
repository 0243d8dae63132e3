// The rating database in force as the counters show it: a new content that
// verifies is a new generation, a damaged or unchanged one is not.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "EngineLoader.h"
#include "RatingDatabaseWatch.h"
#include "RatingDbWriter.h"

namespace {

std::string Database(const std::string &name)
{
    Zidarir::CategorySet set;
    set.count = 1;
    set.codes[0] = 0x4A;
    std::string error;
    std::string bytes = Zidarir::BuildRatingDb({set}, {{name, 0}}, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

void Put(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(RatingDatabaseWatch, CountsEachNewDatabaseThatVerifies)
{
    CTempFolder folder("zywatch");
    const std::string path = (folder.Path() / "policy.zrdb").string();
    RatingDatabaseWatch watch;
    uint64_t second = 100;
    EXPECT_FALSE(watch.Poll(path, second)); // no file yet
    EXPECT_EQ(watch.Generation(), 0u);
    const std::string first = Database("casino.example");
    Put(path, first);
    EXPECT_TRUE(watch.Poll(path, ++second));
    EXPECT_EQ(watch.Generation(), 1u);
    EXPECT_FALSE(watch.Poll(path, second)); // looked at once a second
    // A damaged file is not taken (the library keeps the one before).
    std::string damaged = Database("bet.example");
    damaged[damaged.size() - 3] = static_cast<char>(damaged[damaged.size() - 3] ^ 0x55);
    Put(path, damaged);
    EXPECT_FALSE(watch.Poll(path, ++second));
    // The same content again is no new database; another one is.
    Put(path, first);
    EXPECT_FALSE(watch.Poll(path, ++second));
    Put(path, Database("bet.example"));
    EXPECT_TRUE(watch.Poll(path, ++second));
    EXPECT_EQ(watch.Generation(), 2u);
}

TEST(RatingDatabaseWatch, FindsTheDatabaseOfTheControlFile)
{
    CTempFolder folder("zywatch");
    const std::string libraries = folder.Path().string() + "/";
    CHostConfiguration config;
    EXPECT_EQ(RatingControlOf(config, libraries), libraries + "Zidarir.ini");
    EXPECT_EQ(RatingDatabaseOf(config, libraries), "");
    Put(libraries + "Zidarir.ini", "[Engine]\nDatabase=policy.zrdb\n");
    EXPECT_EQ(RatingDatabaseOf(config, libraries), libraries + "policy.zrdb");
    Put(libraries + "other.ini", "[Engine]\nDatabase=/srv/ratings.zrdb\n");
    std::snprintf(config.m_main.szZyufeInitArg1, sizeof config.m_main.szZyufeInitArg1, "%s",
                  "other.ini");
    EXPECT_EQ(RatingDatabaseOf(config, libraries), "/srv/ratings.zrdb");
}

} // namespace
