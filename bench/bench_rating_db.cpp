// Rating from a compiled database of 1,000,000 domains: the lookup alone and a
// whole ZY_UF_rateURLEx call into the rating library, each with p50 and p99 of
// single ratings; and compiling the tree with zype-ratings (time, bytes per
// domain). Half the requests are under listed domains, half are unknown.
//
//   bench_rating_db                          the benchmarks
//   bench_rating_db --write-tree DIR N FILE  only writes a tree of N domains and
//                                            a request corpus (used by
//                                            scripts/bench-ratings-squidguard.sh)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EngineLoader.h"
#include "RatingDb.h"
#include "RatingLibrary.h"
#include "RatingRequests.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kDefaultDomains = 1000000;

// ZYPE_BENCH_DOMAINS changes the number of domains (to see what memory costs).
size_t DomainCount()
{
    const char *text = std::getenv("ZYPE_BENCH_DOMAINS");
    return text != nullptr && std::strtoull(text, nullptr, 10) > 0
               ? std::strtoull(text, nullptr, 10)
               : kDefaultDomains;
}
constexpr size_t kRequests = 100000;

struct Lcg {
    uint64_t state = 42;
    uint32_t Next(uint32_t bound)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % bound);
    }
};

const char *const kSyllables[] = {"ca", "si", "no", "bet", "win", "pla", "ka",  "to",  "ri", "mo",
                                  "za", "lu", "pe", "xo",  "dri", "ven", "sta", "qua", "fi", "go"};
const char *const kTlds[] = {"com", "net", "org", "info", "de", "ru", "co.uk", "biz"};
const char *const kFolders[] = {"gambling", "adult", "malware", "ads"};

// Distinct, name-like domains: syllables, the index in base 36, a TLD (about 18 bytes).
std::string Domain(size_t i, Lcg &rng)
{
    std::string name;
    for (uint32_t n = 2 + rng.Next(3); n > 0; --n)
        name += kSyllables[rng.Next(20)];
    for (size_t v = i; v > 0; v /= 36)
        name += "0123456789abcdefghijklmnopqrstuvwxyz"[v % 36];
    return name + "." + kTlds[rng.Next(8)];
}

// The tree (four categories, 2% of the names in two) and the requests.
void WriteTree(const fs::path &dir, size_t count, const fs::path &requests)
{
    fs::create_directories(dir);
    std::ofstream map(dir / "categories.map");
    map << "gambling = 4A\nadult = 3A, level 2\nmalware = 27, level 1, score 10\nads = 1C\n";
    std::vector<std::ofstream> lists;
    for (const char *folder : kFolders) {
        fs::create_directories(dir / folder);
        lists.emplace_back(dir / folder / "domains");
    }
    Lcg rng;
    std::vector<std::string> sample;
    for (size_t i = 0; i < count; ++i) {
        const std::string domain = Domain(i, rng);
        const uint32_t folder = rng.Next(4);
        lists[folder] << domain << '\n';
        if (rng.Next(50) == 0)
            lists[(folder + 1) % 4] << domain << '\n';
        if (sample.size() < kRequests && rng.Next(8) == 0)
            sample.push_back(domain);
    }
    const char *const prefixes[] = {"", "www.", "cdn.img."};
    const char *const paths[] = {"/", "/index.html", "/a/b/c.js?x=1"};
    std::ofstream out(requests);
    for (size_t i = 0; i < kRequests; ++i) {
        const std::string host = i % 2 == 0 ? prefixes[rng.Next(3)] + sample[i % sample.size()]
                                            : "www." + Domain(count + i, rng); // unknown
        out << "http://" << host << paths[rng.Next(3)] << '\n';
    }
}

using Request = RatingRequest;

// The tree, its database and the requests, made once.
struct Fixture {
    CTempFolder folder{"zybench"};
    fs::path db;
    std::vector<Request> requests;
    double compileSeconds = 0;
    bool ready = false;

    Fixture()
    {
        const fs::path tree = folder.Path() / "tree";
        const fs::path corpus = folder.Path() / "requests.txt";
        WriteTree(tree, DomainCount(), corpus);
        db = folder.Path() / "policy.zrdb";
        const std::string command =
            "\"" + (CEngineLoader::BinaryFolder() / "zype-ratings").string() + "\" compile \"" +
            tree.string() + "\" \"" + db.string() + "\" > /dev/null";
        const auto start = std::chrono::steady_clock::now();
        ready = std::system(command.c_str()) == 0;
        compileSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        requests = ReadRatingRequests(corpus.string());
    }
};

Fixture &TheFixture()
{
    static Fixture fixture;
    return fixture;
}

template <typename Rate>
void Percentiles(benchmark::State &state, Rate rate)
{
    RatingPercentiles(state, TheFixture().requests, "hit_ratio", rate);
}

void BM_CompileMillionDomains(benchmark::State &state)
{
    Fixture &fixture = TheFixture();
    for (auto _ : state) {
        if (!fixture.ready) {
            state.SkipWithError("zype-ratings failed");
            return;
        }
    }
    state.counters["compile_s"] = fixture.compileSeconds;
    state.counters["bytes_per_domain"] = double(fs::file_size(fixture.db)) / double(DomainCount());
}
BENCHMARK(BM_CompileMillionDomains)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DatabaseRate(benchmark::State &state)
{
    Zidarir::RatingDbFile file;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (!TheFixture().ready || !file.Open(TheFixture().db.string(), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Mapping and checking the whole file (checksum, every record), as at a start.
    state.counters["open_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Zidarir::CategorySet set;
    Percentiles(state, [&](const Request &r) { return file.Db().Rate(r.host, r.path, set); });
}
BENCHMARK(BM_DatabaseRate);

// The whole call as the filter library makes it, into the built rating library.
void BM_LibraryRateUrlEx(benchmark::State &state)
{
    const fs::path bin = CEngineLoader::BinaryFolder();
    const std::string control = "bench_rating_db.ini";
    std::ofstream(bin / control) << "[Engine]\nDatabase=" << TheFixture().db.string() << "\n";
    RatingLibrary library;
    std::string error;
    if (!library.Load((bin / "Zidarir.dll").string(), &error) || library.Start(control) <= 0) {
        state.SkipWithError(error.empty() ? "rating library not ready" : error.c_str());
        return;
    }
    ZY_UF_RATING_RESULT result;
    Percentiles(state, [&](const Request &r) {
        return library.Rate(r.host, r.path, result) > 0 && result.dwCategoryCount > 0;
    });
    library.Stop();
    fs::remove(bin / control);
}
BENCHMARK(BM_LibraryRateUrlEx);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "--write-tree") {
        WriteTree(argv[2], std::strtoull(argv[3], nullptr, 10), argv[4]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
