// Rating from the DNS rating service beside rating from the local database,
// in one run, through the built rating library (ZY_UF_rateURLEx): p50 and p99
// of single ratings from the library's own cache, and without it through a
// caching resolver; ratings per second from 8 threads. Needs the folder that
// scripts/bench-dnsrating.sh prepares (ZYPE_BENCH_DIR: policy.zrdb and
// requests.txt) and the resolver's address (ZYPE_BENCH_RESOLVER=HOST:PORT,
// serving the zone rating.zype.test.).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "EngineLoader.h"
#include "RatingLibrary.h"
#include "RatingRequests.h"

namespace {

namespace fs = std::filesystem;

using Request = RatingRequest;

// None holds until the first successful Enter. The two DNS modes differ only in the cache size
// that Enter sets.
enum class Mode { None, Local, DnsCached, DnsUncached };

// One library instance serves all benchmarks and is restarted when the mode changes. A text in
// error is final: whether it comes from the constructor or from Enter, every later Enter returns
// false and the benchmark is skipped with that text.
struct Bench {
    RatingLibrary library;
    std::vector<Request> requests;
    Mode mode = Mode::None;
    std::string error;
    fs::path dir;
    std::string resolverHost;
    uint16_t resolverPort = 0;

    Bench()
    {
        const char *folder = std::getenv("ZYPE_BENCH_DIR");
        const char *resolver = std::getenv("ZYPE_BENCH_RESOLVER");
        if (folder == nullptr || resolver == nullptr) {
            error = "set ZYPE_BENCH_DIR and ZYPE_BENCH_RESOLVER (scripts/bench-dnsrating.sh)";
            return;
        }
        dir = folder;
        const std::string address = resolver;
        // Splits at the first colon: "HOST:5353" gives the host "HOST" and the port 5353.
        resolverHost = address.substr(0, address.find(':'));
        resolverPort =
            static_cast<uint16_t>(std::atoi(address.substr(address.find(':') + 1).c_str()));
        requests = ReadRatingRequests((dir / "requests.txt").string());
        if (!library.Load((CEngineLoader::BinaryFolder() / "Zidarir.dll").string(), &error))
            return;
    }

    bool Enter(Mode wanted)
    {
        if (!error.empty())
            return false;
        // The benchmark library may call a benchmark function several times while it looks for an
        // iteration count. Without this return each call would restart the rating library and
        // repeat the filling pass.
        if (mode == wanted)
            return true;
        if (mode != Mode::None)
            library.Stop();
        const fs::path control = CEngineLoader::BinaryFolder() / "bench_dns_rating.ini";
        // The temporary stream is closed at the end of its statement, so the settings are on disk
        // before Start is called. Opening it also truncates the file, which removes the previous
        // mode's settings.
        if (wanted == Mode::Local)
            std::ofstream(control)
                << "[Engine]\nDatabase=" << (dir / "policy.zrdb").string() << "\n";
        else
            std::ofstream(control) << "[Service]\nZone=rating.zype.test.\n";
        if (library.Start("bench_dns_rating.ini") <= 0) {
            error = "the rating library did not start";
            return false;
        }
        if (wanted != Mode::Local) {
            ZY_UF_SERVER_INFO server{};
            // snprintf cuts a host name that is too long and still terminates the field.
            std::snprintf(server.szServer, sizeof server.szServer, "%s", resolverHost.c_str());
            server.ui16Port = resolverPort;
            const uint32_t protocol = 3, timeout = 2000, life = 3600;
            // With size 0 the library keeps no ratings of its own, so the uncached mode measures
            // the way through the resolver.
            const uint32_t size = wanted == Mode::DnsCached ? 4000000 : 0;
            library.SetOption(ZY_UF_OPTION_SERVER, &server, sizeof server);
            library.SetOption(ZY_UF_OPTION_PROTOCOL, &protocol, 4);
            library.SetOption(ZY_UF_OPTION_TIMEOUT, &timeout, 4);
            library.SetOption(ZY_UF_OPTION_CACHE_SIZE, &size, 4);
            library.SetOption(ZY_UF_OPTION_CACHE_LIFE, &life, 4);
            // One pass fills the library's cache (or the resolver's).
            ZY_UF_RATING_RESULT result;
            // Runs before any timing, so first-time lookups stay out of the figures. A single
            // failed rating gives up the whole mode.
            for (const Request &r : requests)
                if (library.Rate(r.host, r.path, result) <= 0) {
                    error = "a rating through " + resolverHost + " failed";
                    return false;
                }
        }
        // Set last, so a mode counts as entered only when the start and the filling pass have
        // succeeded.
        mode = wanted;
        return true;
    }
};

// The static is built on first use, and the language lets one thread construct it while others
// wait; this matters because eight Throughput threads may arrive here together.
Bench &TheBench()
{
    static Bench bench;
    return bench;
}

void Percentiles(benchmark::State &state, Mode mode)
{
    Bench &bench = TheBench();
    if (!bench.Enter(mode)) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    ZY_UF_RATING_RESULT result;
    // A rating counts as a success when Rate returns more than 0; the share of these is reported
    // as success_ratio, beside p50 and p99.
    RatingPercentiles(state, bench.requests, "success_ratio", [&](const Request &r) {
        return bench.library.Rate(r.host, r.path, result) > 0;
    });
}

void BM_LocalDatabase(benchmark::State &state) { Percentiles(state, Mode::Local); }
void BM_DnsCached(benchmark::State &state) { Percentiles(state, Mode::DnsCached); }
void BM_DnsUncachedThroughResolver(benchmark::State &state)
{
    Percentiles(state, Mode::DnsUncached);
}

// Ratings per second from several threads; thread 0 prepares the mode before
// the threads start together.
void Throughput(benchmark::State &state, Mode mode)
{
    Bench &bench = TheBench();
    // The short circuit keeps Enter to thread 0. The other threads go on to the loop, whose start
    // waits for all of them, so none rates a URL while the library is being restarted.
    if (state.thread_index() == 0 && !bench.Enter(mode)) {
        state.SkipWithError(bench.error.c_str());
        return;
    }
    // Spreads the threads over the corpus so that they don't ask for the same URL in step: thread
    // 1 starts at 7919, thread 7 at 55433. The modulo in the loop wraps these to the corpus size.
    size_t i = static_cast<size_t>(state.thread_index()) * 7919;
    ZY_UF_RATING_RESULT result;
    for (auto _ : state) {
        const Request &r = bench.requests[i++ % bench.requests.size()];
        benchmark::DoNotOptimize(bench.library.Rate(r.host, r.path, result));
    }
    // Each thread reports its own iterations; the benchmark library adds them up into one rate.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
void BM_LocalThreads(benchmark::State &state) { Throughput(state, Mode::Local); }
void BM_DnsCachedThreads(benchmark::State &state) { Throughput(state, Mode::DnsCached); }
void BM_DnsUncachedThreads(benchmark::State &state) { Throughput(state, Mode::DnsUncached); }

// Side by side: each local figure next to its DNS one.
BENCHMARK(BM_LocalDatabase);
BENCHMARK(BM_DnsCached);
// A fixed count bounds the number of queries sent to the resolver. With 20000 samples, p99 is the
// sorted sample at index 19800.
BENCHMARK(BM_DnsUncachedThroughResolver)->Iterations(20000);
// Rates are taken over wall-clock time, as CPU time would leave out the waiting for answers in the
// DNS runs.
BENCHMARK(BM_LocalThreads)->Threads(8)->UseRealTime();
BENCHMARK(BM_DnsCachedThreads)->Threads(8)->UseRealTime();
// The count applies to each thread: 8 times 5000 makes 40000 ratings.
BENCHMARK(BM_DnsUncachedThreads)->Threads(8)->UseRealTime()->Iterations(5000);

} // namespace

BENCHMARK_MAIN();
