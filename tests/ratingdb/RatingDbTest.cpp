// The database file: a round trip against a plain sorted table, and files that
// are truncated, damaged or not there.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "Crc32.h"
#include "RatingDb.h"
#include "RatingDbSupport.h"
#include "RatingDbWriter.h"

namespace {

using Zidarir::CategorySet;

const unsigned char *Bytes(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

// A small deterministic generator (no dependence on the library's randomness).
struct Lcg {
    uint64_t state = 12345;
    uint32_t Next(uint32_t bound)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % bound);
    }
};

// Names over a few labels so that hosts have listed parents, and URL prefixes.
struct Table {
    std::vector<CategorySet> sets;
    std::map<std::string, uint16_t> names;

    std::string Build()
    {
        std::vector<Zidarir::DbName> list;
        for (const auto &[key, set] : names)
            list.push_back({key, set});
        std::string error;
        std::string bytes = Zidarir::BuildRatingDb(sets, list, &error);
        EXPECT_FALSE(bytes.empty()) << error;
        return bytes;
    }
};

const char *const kLabels[] = {"a", "b", "www", "shop", "example", "test", "x-y", "q1"};

std::string RandomHost(Lcg &rng)
{
    std::string host;
    for (uint32_t n = 1 + rng.Next(4); n > 0; --n)
        host += std::string(kLabels[rng.Next(8)]) + (n > 1 ? "." : "");
    return host;
}

std::string RandomPath(Lcg &rng)
{
    std::string path;
    for (uint32_t n = rng.Next(4); n > 0; --n)
        path += std::string("/") + kLabels[rng.Next(8)];
    return path;
}

Table RandomTable(Lcg &rng, int count)
{
    Table table;
    for (int i = 0; i < 40; ++i) {
        CategorySet set;
        set.count = static_cast<uint8_t>(rng.Next(5));
        for (uint8_t c = 0; c < set.count; ++c)
            set.codes[c] = static_cast<uint8_t>(1 + rng.Next(6)); // repeats on purpose
        set.flags = static_cast<uint8_t>(rng.Next(4));
        set.level = static_cast<uint8_t>(rng.Next(4));
        set.score = static_cast<uint8_t>(rng.Next(100));
        table.sets.push_back(set);
    }
    for (int i = 0; i < count; ++i) {
        std::string key = RandomHost(rng);
        if (rng.Next(3) == 0) {
            // A URL prefix, stored as the compiler stores it: no "www.", "host/" for all paths.
            if (key.rfind("www.", 0) == 0 && key.size() > 4)
                key = key.substr(4);
            const std::string path = RandomPath(rng);
            key += path.empty() ? "/" : path;
        }
        table.names[key] = static_cast<uint16_t>(rng.Next(40));
    }
    return table;
}

// The rating written out plainly: every covering name in order, merged.
std::string ReferenceRate(const Table &table, std::string host, const std::string &path)
{
    for (char &c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    while (host.size() > 255)
        host = host.find('.') == std::string::npos ? "" : host.substr(host.find('.') + 1);
    std::vector<std::string> keys;
    for (size_t start = 0; !host.empty();) {
        keys.push_back(host.substr(start));
        const size_t dot = host.find('.', start);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    const std::string urlHost =
        host.rfind("www.", 0) == 0 && host.size() > 4 ? host.substr(4) : host;
    std::vector<std::string> prefixes = {urlHost + "/"};
    std::string joined = urlHost;
    std::string segment;
    const std::string cut = path.substr(0, path.find_first_of("?#"));
    for (size_t i = 0; i <= cut.size(); ++i) {
        if (i == cut.size() || cut[i] == '/') {
            if (!segment.empty()) {
                joined += "/" + segment;
                prefixes.push_back(joined);
            }
            segment.clear();
        } else {
            segment += static_cast<char>(std::tolower(static_cast<unsigned char>(cut[i])));
        }
    }
    keys.insert(keys.end(), prefixes.rbegin(), prefixes.rend());
    bool hit = false;
    CategorySet out;
    for (const std::string &key : keys) {
        const auto it = table.names.find(key);
        if (it == table.names.end())
            continue;
        out = hit ? Zidarir::MergeSets(out, table.sets[it->second]) : table.sets[it->second];
        hit = true;
    }
    return hit && !host.empty() ? Describe(out) : "unknown";
}

TEST(RatingDbRoundTrip, EveryNameComesBackAndRatingsMatchThePlainTable)
{
    Lcg rng;
    Table table = RandomTable(rng, 3000);
    const std::string bytes = table.Build();
    Zidarir::RatingDb db;
    std::string error;
    ASSERT_TRUE(db.Open(Bytes(bytes), bytes.size(), &error)) << error;
    EXPECT_EQ(db.RecordCount(), table.names.size());

    std::vector<std::pair<std::string, std::string>> walked;
    ASSERT_TRUE(db.ForEach([&](std::string_view key, const CategorySet &set) {
        walked.emplace_back(std::string(key), Describe(set));
    }));
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto &[key, set] : table.names)
        expected.emplace_back(key, Describe(table.sets[set]));
    EXPECT_EQ(walked, expected);

    for (int i = 0; i < 20000; ++i) {
        std::string host = RandomHost(rng);
        if (rng.Next(5) == 0)
            host[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(host[0])));
        if (rng.Next(7) == 0)
            host += ".";
        const std::string path = RandomPath(rng) + (rng.Next(3) == 0 ? "/?a/b" : "");
        CategorySet set;
        const std::string rated = db.Rate(host, path, set) ? Describe(set) : "unknown";
        ASSERT_EQ(rated, ReferenceRate(table, host, path)) << host << path;
    }
}

TEST(RatingDbRoundTrip, AnEmptyDatabaseKnowsNothing)
{
    Table table;
    const std::string bytes = table.Build();
    Zidarir::RatingDb db;
    ASSERT_TRUE(db.Open(Bytes(bytes), bytes.size(), nullptr));
    CategorySet set;
    EXPECT_FALSE(db.Rate("example.com", "/", set));
    EXPECT_EQ(db.RecordCount(), 0u);
}

TEST(RatingDbRoundTrip, TheWriterRefusesInputItCannotStore)
{
    const std::vector<CategorySet> sets(1);
    const struct {
        std::vector<Zidarir::DbName> names;
        const char *error;
    } cases[] = {
        {{{"b.example", 0}, {"a.example", 0}}, "names not ascending at \"a.example\""},
        {{{"a.example", 0}, {"a.example", 0}}, "names not ascending at \"a.example\""},
        {{{"a.example", 1}}, "bad name record \"a.example\""},
        {{{"", 0}}, "bad name record \"\""},
        {{{std::string(256, 'a'), 0}}, nullptr},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_TRUE(Zidarir::BuildRatingDb(sets, c.names, &error).empty());
        if (c.error != nullptr) {
            EXPECT_EQ(error, c.error);
        }
    }
}

void PutLe32(std::string &bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A changed header with a checksum that fits, so that the structure checks decide.
std::string Resealed(std::string bytes)
{
    uint32_t crc = Zidarir::Crc32(0, Bytes(bytes), Zidarir::kHdrChecksum);
    crc = Zidarir::Crc32(crc, Bytes(bytes) + Zidarir::kDbHeaderSize,
                         bytes.size() - Zidarir::kDbHeaderSize);
    PutLe32(bytes, Zidarir::kHdrChecksum, crc);
    return bytes;
}

std::string OpenError(const std::string &bytes, bool verifyChecksum = true)
{
    Zidarir::RatingDb db;
    std::string error;
    return db.Open(Bytes(bytes), bytes.size(), &error, verifyChecksum) ? "opened" : error;
}

TEST(RatingDbDamage, TruncatedFilesAreRefusedAtEveryLength)
{
    const std::string bytes = ReadBytes(DataFolder() / "tree.zrdb");
    ASSERT_GT(bytes.size(), 64u);
    const std::string size = std::to_string(bytes.size());
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::string error = OpenError(bytes.substr(0, length));
        const std::string expected =
            length < 64
                ? "truncated: " + std::to_string(length) + " bytes, the header alone has 64"
                : "truncated: " + std::to_string(length) + " bytes, the header says " + size;
        ASSERT_EQ(error, expected);
    }
    EXPECT_EQ(OpenError(bytes + "x"),
              "corrupt: " + std::to_string(bytes.size() + 1) + " bytes, the header says " + size);
}

TEST(RatingDbDamage, EveryChangedByteIsCaughtAndNoneMakesAReaderStray)
{
    const std::string bytes = ReadBytes(DataFolder() / "tree.zrdb");
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (const unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            ASSERT_NE(OpenError(damaged), "opened") << at;
            // Without the checksum the damage reaches the structure: whatever
            // opens must still answer inside the bytes (the sanitizers watch).
            Zidarir::RatingDb db;
            if (db.Open(Bytes(damaged), damaged.size(), nullptr, false)) {
                CategorySet set;
                for (const char *host : {"casino.example", "a.sub.multi.example", "news.example",
                                         "tracker.example", "nothing.example"})
                    db.Rate(host, "/ads/x/banner", set);
                db.ForEach([](std::string_view, const CategorySet &) {});
            }
        }
    }
}

TEST(RatingDbDamage, HeadersThatDoNotDescribeTheFileAreRefused)
{
    const std::string bytes = ReadBytes(DataFolder() / "tree.zrdb");
    const auto with = [&](uint32_t field, uint32_t value) {
        std::string changed = bytes;
        PutLe32(changed, field, value);
        return Resealed(changed);
    };
    std::string badMagic = bytes;
    badMagic[0] = 'X';
    std::string badSet = bytes;
    badSet[Zidarir::kDbHeaderSize] = 5; // first set claims five categories
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    const struct {
        std::string bytes;
        const char *error;
    } cases[] = {
        {Resealed(badMagic), "not a rating database (bad magic)"},
        {with(Zidarir::kHdrVersion, 3), "version 3, this library reads versions 1 and 2"},
        // Version 2 says where its expressions are; a file that does not is refused.
        {with(Zidarir::kHdrVersion, 2), "corrupt: the expressions lie outside the file"},
        {with(Zidarir::kHdrHeaderSize, 32), "corrupt: bad header size"},
        {with(Zidarir::kHdrSetsOffset, size - 4), "corrupt: a region lies outside the file"},
        {with(Zidarir::kHdrSetsOffset, 8), "corrupt: a region lies outside the file"},
        {with(Zidarir::kHdrSetCount, 0x40000000), "corrupt: a region lies outside the file"},
        {with(Zidarir::kHdrRecordsSize, size), "corrupt: a region lies outside the file"},
        {with(Zidarir::kHdrSlotCount, 0xFFFFFFFF), "corrupt: a region lies outside the file"},
        {with(Zidarir::kHdrSlotCount, 11), "corrupt: hash table smaller than the records"},
        {with(Zidarir::kHdrRecordCount, 12), "corrupt: damaged name records"},
        {Resealed(badSet), "corrupt: category set 0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OpenError(c.bytes), c.error);
    std::string wrongSum = bytes;
    wrongSum[Zidarir::kHdrChecksum] = static_cast<char>(wrongSum[Zidarir::kHdrChecksum] ^ 1);
    EXPECT_EQ(OpenError(wrongSum), "corrupt: checksum mismatch");
}

TEST(RatingDbFile, MapsAFileAndNamesWhatIsWrongWithOthers)
{
    CTempFolder folder("zyratingdb");
    const auto good = folder.Path() / "good.zrdb";
    const auto empty = folder.Path() / "empty.zrdb";
    WriteBytes(good, ReadBytes(DataFolder() / "tree.zrdb"));
    WriteBytes(empty, "");
    const struct {
        std::filesystem::path path;
        const char *error; // prefix
    } cases[] = {
        {good, ""},
        {folder.Path() / "missing.zrdb", "no such file"},
        {empty, "empty or not a regular file"},
        {folder.Path(), ""},
    };
    for (const auto &c : cases) {
        Zidarir::RatingDbFile file;
        std::string error;
        const bool opened = file.Open(c.path.string(), &error);
        if (c.path == good) {
            EXPECT_TRUE(opened) << error;
            CategorySet set;
            EXPECT_TRUE(file.Db().Rate("www.casino.example", "/", set));
            EXPECT_EQ(Describe(set), "4A,27 level=1 score=10");
        } else {
            EXPECT_FALSE(opened) << c.path;
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
}

} // namespace
