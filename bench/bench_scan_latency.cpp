// ZypeScan through the exported library, as a host calls it: latency per scan
// (p50 and p99 as counters) for lists of 10, 100 and 500 entries each, a URL
// on neither list, one matching the first entries and one matching the last;
// throughput with 1, 2, 4, 8 and 14 threads, each on its own context; each of
// them with the debug library present but switched off and without it; the
// cost of a reload of a maximal configuration with the longest scan another
// thread saw while reloads ran; and the CPU time of the scan that releases the
// replaced snapshot. Rating is off everywhere.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EmbeddedHost.h"
#include "EngineLoader.h"
#include "EntryShapes.h"
#include "ZyPort/System.h"
#include "url/MatchingUrl.h"
#include "url/MatchingUrlList.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kLogOff[] = "[InteractiveSession]\nEnable=0\n[ServiceSession]\nEnable=0\n";

// The entry shapes administrators write, tag keeping the two lists apart.
std::vector<std::string> Entries(const std::string &tag, size_t count, size_t padTo = 0)
{
    std::vector<std::string> entries;
    for (size_t i = 0; i < count; ++i) {
        std::string entry = ShapedEntry(i, tag + std::to_string(i));
        if (entry.size() < padTo)
            entry.insert(entry.find("example") + 7, padTo - entry.size(), 'x');
        entries.push_back(entry.substr(0, ZYPE_URL_SIZE - 1));
    }
    return entries;
}

// One loaded copy of the library with its test host and lists of count entries.
class LoadedEngine {
public:
    LoadedEngine(size_t count, bool debugLibrary, size_t padTo = 0) : m_loader(kLogOff)
    {
        if (!debugLibrary)
            m_loader.RemoveFile("ZyQelDbg.dll");
        std::strcpy(m_host.Main().szExclusionExtensions, "jpg,gif,png,css,js");
        m_host.Main().dwEnableServerLookup = 0;
        m_host.AddCategory("UD", "User defined");
        m_host.AddGroup("01", "Blocked", "UD");
        if (padTo != 0) {
            // A maximal configuration: every table full as well.
            for (int i = 0; i < 255; ++i) {
                char code[3];
                std::snprintf(code, sizeof code, "%02X", i);
                m_host.AddCategory(code, std::string("Category ") + code);
                m_host.AddGroup("g" + std::to_string(i), "Group " + std::to_string(i),
                                std::string(code) + ",UD,L0,L1");
                m_host.AddGroupValue(static_cast<uint32_t>(i), "g" + std::to_string(i) + ",01");
            }
        }
        m_host.SetWhitelist(Entries("w", count, padTo));
        m_host.SetBlacklist(Entries("b", count, padTo));
        m_ok = m_loader.Load() && m_loader.Init(m_host.Param()) == ZYPE_OK;
    }
    ~LoadedEngine()
    {
        if (m_ok)
            m_loader.Exit();
    }
    bool Ok() const { return m_ok; }
    CEngineLoader &Loader() { return m_loader; }

private:
    CEngineLoader m_loader;
    CEmbeddedHost m_host;
    bool m_ok = false;
};

// A context of its own and a request buffer.
class Scanner {
public:
    explicit Scanner(CEngineLoader &loader, uint32_t reload = 0) : m_loader(loader)
    {
        ZypeContextParam param{1, reload, 0};
        m_ctx = m_loader.CreateContext(&param);
        m_request = std::make_unique<ZypeUrlRequest>();
    }
    ~Scanner()
    {
        if (m_ctx != ZYPX_INVALID_CONTEXT)
            m_loader.FreeContext(m_ctx);
    }
    bool Ok() const { return m_ctx != ZYPX_INVALID_CONTEXT; }

    void SetUrl(const std::string &url)
    {
        std::memset(m_request.get(), 0, sizeof(ZypeUrlRequest));
        url.copy(m_request->szUrl, sizeof(m_request->szUrl) - 1);
    }
    bool Scan()
    {
        ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0, m_request.get()};
        ZypeScanOutput out{0, nullptr};
        if (m_loader.Scan(m_ctx, &input, &out) != ZYPE_OK)
            return false;
        m_loader.FreeOutput(m_ctx, &out);
        return true;
    }

private:
    CEngineLoader &m_loader;
    ZypxContext m_ctx = ZYPX_INVALID_CONTEXT;
    std::unique_ptr<ZypeUrlRequest> m_request;
};

std::string UrlFor(int which, size_t count)
{
    switch (which) {
    case 0: // on neither list: both lists answer no
        return "http://www.news.example/2024/06/story.html?ref=home";
    case 1: // the first blacklist entry
        return "http://siteb0.example/page";
    default: // the last blacklist entry of its shape ("*/ads/N/*")
        return "http://cdn.example/ads/b" + std::to_string(count - 1) + "/x";
    }
}

// Scans timed in batches of this many, one clock pair a batch: a clock pair
// around every scan adds its own cost (some 20 ns here, steps of 10 ns on a
// virtual machine's clock) and stalls the processor between scans, which a
// host calling scans back to back does not meet; with batches the figures
// agree with a driver that times the exported scan from outside
// (scripts/bench-scan-driver.sh).
constexpr int64_t kBatch = 32;

// Runs step once per iteration, timing batches of kBatch runs, and reports p50
// and p99 of the time per run over the batches; a step that answers false ends
// the run with error.
template <typename Step>
void TimeEach(benchmark::State &state, Step step, const char *error)
{
    std::vector<double> ns;
    ns.reserve(1 << 16);
    while (state.KeepRunningBatch(kBatch)) {
        bool ok = true;
        const auto start = Clock::now();
        for (int64_t i = 0; i < kBatch; ++i)
            ok &= step();
        const auto stop = Clock::now();
        if (!ok) {
            state.SkipWithError(error);
            return;
        }
        if (ns.size() < ns.capacity())
            ns.push_back(std::chrono::duration<double, std::nano>(stop - start).count() / kBatch);
    }
    if (ns.empty())
        return;
    std::sort(ns.begin(), ns.end());
    state.counters["p50_ns"] = ns[ns.size() / 2];
    state.counters["p99_ns"] = ns[ns.size() * 99 / 100];
}

// Both lists of count entries, compiled as a load compiles them.
void FillLists(CMatchingUrlList &white, CMatchingUrlList &black, size_t count)
{
    for (const std::string &e : Entries("w", count))
        white.AddUrl(e.c_str());
    for (const std::string &e : Entries("b", count))
        black.AddUrl(e.c_str());
}

// Arguments: entries per list, URL kind (0 none, 1 early, 2 late), debug library.
void BM_ScanLatency(benchmark::State &state)
{
    const auto count = static_cast<size_t>(state.range(0));
    LoadedEngine engine(count, state.range(2) != 0);
    Scanner scanner(engine.Loader());
    if (!engine.Ok() || !scanner.Ok()) {
        state.SkipWithError("engine did not start");
        return;
    }
    scanner.SetUrl(UrlFor(static_cast<int>(state.range(1)), count));
    TimeEach(
        state, [&] { return scanner.Scan(); }, "scan failed");
}
BENCHMARK(BM_ScanLatency)
    ->ArgNames({"entries", "url", "dbglib"})
    ->ArgsProduct({{10, 100, 500}, {0, 1, 2}, {0, 1}});

// The floor under a scan: the URL normalised and both compiled lists asked in a
// bare loop, nothing else (argument: entries per list; the URL on neither list).
void BM_IndexBareLoop(benchmark::State &state)
{
    const auto count = static_cast<size_t>(state.range(0));
    CMatchingUrlList white, black;
    FillLists(white, black, count);
    const std::string text = UrlFor(0, count);
    CMatchingUrl url;
    TimeEach(
        state,
        [&] { return url.Parse(text.c_str()) && !white.IsMatch(url) && !black.IsMatch(url); },
        "the URL matched or did not parse");
}
BENCHMARK(BM_IndexBareLoop)->ArgName("entries")->Arg(10)->Arg(100)->Arg(500);

// The same bare loop on 1 to all threads, each with lists of its own.
void BM_IndexBareThreads(benchmark::State &state)
{
    CMatchingUrlList white, black;
    FillLists(white, black, 500);
    const std::string text = UrlFor(0, 500);
    CMatchingUrl url;
    for (auto _ : state)
        benchmark::DoNotOptimize(url.Parse(text.c_str()) && !white.IsMatch(url) &&
                                 !black.IsMatch(url));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexBareThreads)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->Threads(14)
    ->UseRealTime();

// All threads share one engine (argument: 1 with the debug library present and
// switched off, 0 without it); each scans on a context of its own.
void BM_ScanThreads(benchmark::State &state)
{
    static LoadedEngine withoutLibrary(500, false);
    static LoadedEngine withLibrary(500, true);
    LoadedEngine &shared = state.range(0) != 0 ? withLibrary : withoutLibrary;
    // Google Benchmark starts the timed loop of all threads together, after this set-up.
    Scanner scanner(shared.Loader());
    scanner.SetUrl(UrlFor(0, 500));
    for (auto _ : state)
        if (!scanner.Scan()) {
            state.SkipWithError("scan failed");
            break;
        }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScanThreads)
    ->ArgName("dbglib")
    ->Arg(0)
    ->Arg(1)
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->Threads(14)
    ->UseRealTime();

// A reload of a maximal configuration (500 + 500 entries, argument: the length
// they are padded to, and full category, group and group-value tables), while
// another thread scans; p99.9 and the longest of its scans are reported.
void BM_Reload(benchmark::State &state)
{
    LoadedEngine engine(500, false, static_cast<size_t>(state.range(0)));
    if (!engine.Ok()) {
        state.SkipWithError("engine did not start");
        return;
    }
    std::atomic<bool> stop{false};
    std::vector<double> ns;
    ns.reserve(1 << 22);
    std::thread scanning([&] {
        Scanner scanner(engine.Loader());
        scanner.SetUrl(UrlFor(0, 500));
        while (!stop.load(std::memory_order_relaxed)) {
            const auto start = Clock::now();
            scanner.Scan();
            if (ns.size() < ns.capacity())
                ns.push_back(
                    std::chrono::duration<double, std::nano>(Clock::now() - start).count());
        }
    });
    for (auto _ : state) {
        Scanner reloading(engine.Loader(), 1); // creating it reloads the configuration
        benchmark::DoNotOptimize(reloading.Ok());
    }
    stop = true;
    scanning.join();
    if (ns.empty())
        return;
    std::sort(ns.begin(), ns.end());
    state.counters["scan_p999_ns"] = ns[ns.size() * 999 / 1000];
    state.counters["longest_scan_ns"] = ns.back();
}
BENCHMARK(BM_Reload)->Arg(60)->Arg(ZYPE_URL_SIZE - 1)->Unit(benchmark::kMicrosecond);

// What the scan that lets go of the last reference to a replaced maximal
// snapshot costs its own thread (argument: the length the entries are padded
// to). Per iteration the main thread reloads (and drops its own context), then
// the scanning thread, the only other holder of the old snapshot, scans once;
// that scan's CPU time on its own thread (not wall time, which on a busy
// machine is mostly preemption) is taken. Reported: median and largest, and
// the median of a scan that releases nothing, for comparison.
void BM_ReleaseSnapshot(benchmark::State &state)
{
    LoadedEngine engine(500, false, static_cast<size_t>(state.range(0)));
    if (!engine.Ok()) {
        state.SkipWithError("engine did not start");
        return;
    }
    std::mutex lock;
    std::condition_variable wake;
    int turn = 0; // 1: the scanning thread's turn, 2: the main thread's, -1: stop
    std::vector<double> releaseNs, plainNs;
    std::thread scanning([&] {
        Scanner scanner(engine.Loader());
        scanner.SetUrl(UrlFor(0, 500));
        scanner.Scan(); // holds the snapshot in force
        for (;;) {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [&] { return turn != 0 && turn != 2; });
            if (turn < 0)
                return;
            guard.unlock();
            uint64_t start = ZyPort::ThreadCpuTimeNs();
            scanner.Scan(); // moves to the new snapshot and lets go of the old one
            releaseNs.push_back(static_cast<double>(ZyPort::ThreadCpuTimeNs() - start));
            start = ZyPort::ThreadCpuTimeNs();
            scanner.Scan();
            plainNs.push_back(static_cast<double>(ZyPort::ThreadCpuTimeNs() - start));
            guard.lock();
            turn = 2;
            wake.notify_all();
        }
    });
    for (auto _ : state) {
        {
            Scanner reloading(engine.Loader(), 1);
            benchmark::DoNotOptimize(reloading.Ok());
        }
        std::unique_lock<std::mutex> guard(lock);
        turn = 1;
        wake.notify_all();
        wake.wait(guard, [&] { return turn == 2; });
        turn = 0;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        turn = -1;
        wake.notify_all();
    }
    scanning.join();
    if (releaseNs.empty())
        return;
    std::sort(releaseNs.begin(), releaseNs.end());
    std::sort(plainNs.begin(), plainNs.end());
    state.counters["release_cpu_p50_us"] = releaseNs[releaseNs.size() / 2] / 1000;
    state.counters["release_cpu_max_us"] = releaseNs.back() / 1000;
    state.counters["scan_cpu_p50_us"] = plainNs[plainNs.size() / 2] / 1000;
}
BENCHMARK(BM_ReleaseSnapshot)->Arg(60)->Arg(ZYPE_URL_SIZE - 1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
