// Cost of a trace call that the log's settings filter out, as every scan makes
// about nine of them: with the debug library present and logging switched off
// ("Enable=0"), with it on but the level masked out, and with the library
// absent (the log never initialised). Threads: the same calls from several
// scanning threads at once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "EmbeddedHost.h"
#include "ZyCommon/DebugLog.h"
#include "ZyCommon/ZyComn_Storage.h"
#include "engine/UrlFilterEngine.h"

namespace {

namespace fs = std::filesystem;

constexpr char kLogSource[] = "bench_log_gate";

// A folder with ZyProxy.ini and, when wanted, the debug library beside it.
class LogFolder {
public:
    LogFolder(const std::string &name, const std::string &settings, bool withLibrary)
        : m_folder(fs::temp_directory_path() / name)
    {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "log");
        if (withLibrary) {
            // Benchmarks run on Linux, beside the built debug library.
            const fs::path self = fs::canonical("/proc/self/exe");
            fs::copy_file(self.parent_path() / "ZyQelDbg.dll", m_folder / "ZyQelDbg.dll");
        }
        std::ofstream ini(m_folder / "ZyProxy.ini", std::ios::binary);
        for (const char *section : {"InteractiveSession", "ServiceSession"})
            ini << "[" << section << "]\r\n"
                << settings << "LogFolder=" << (m_folder / "log").string() << "/\r\n";
        m_text = m_folder.string() + "/";
        const ZyCommon::Storage::Key key(1, m_text.c_str(), "ZyProxy.ini");
        m_ready = ZyCommon::g_debugLog.Initialize("ZypeURLf", key, 0);
    }
    ~LogFolder()
    {
        ZyCommon::g_debugLog.Uninitialize();
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    bool Ready() const { return m_ready; }

private:
    fs::path m_folder;
    std::string m_text;
    bool m_ready = false;
};

void Trace(benchmark::State &state)
{
    for (auto _ : state) {
        const bool r = ZY_LOG(ZyCommon::kLogLevelInfo, "Scan URL: \"%s\"", "http://a.example/");
        benchmark::DoNotOptimize(r);
    }
}

LogFolder *g_folder = nullptr;

void SetUp(const std::string &name, const std::string &settings, bool withLibrary)
{
    g_folder = new LogFolder(name, settings, withLibrary);
}

void TearDown()
{
    delete g_folder;
    g_folder = nullptr;
}

void BM_TraceLibraryOff(benchmark::State &state)
{
    if (state.thread_index() == 0 && !g_folder->Ready())
        state.SkipWithError("the debug log did not initialise");
    Trace(state);
}

void BM_TraceLevelMasked(benchmark::State &state) { Trace(state); }

void BM_TraceLibraryAbsent(benchmark::State &state) { Trace(state); }

// A whole URL scan (short lists, rating off) with the library present and
// logging switched off: the share of the log's gate in a scan.
void BM_ScanLogOff(benchmark::State &state)
{
    if (!g_folder->Ready())
        state.SkipWithError("the debug log did not initialise");
    CEmbeddedHost host;
    host.SetWhitelist({"http://white.example/*"});
    host.SetBlacklist({"http://black.example/*"});
    CUrlFilterEngine engine;
    engine.Init(host.Param());
    ZypeContextParam param{1, 0, 0};
    ZypxContext ctx = engine.CreateContext(&param);
    auto request = std::make_unique<ZypeUrlRequest>();
    std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
    std::strcpy(request->szUrl, "http://www.news.example/2024/06/story.html?ref=home");
    for (auto _ : state) {
        ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0, request.get()};
        ZypeScanOutput out{0, nullptr};
        if (engine.Scan(ctx, &input, &out) != ZYPE_OK) {
            state.SkipWithError("scan failed");
            break;
        }
        engine.FreeOutput(&out);
    }
    engine.FreeContext(ctx);
    engine.Exit();
}

} // namespace

BENCHMARK(BM_ScanLogOff)
    ->Setup([](const benchmark::State &) { SetUp("zype-bench-gate-scan", "Enable=0\r\n", true); })
    ->Teardown([](const benchmark::State &) { TearDown(); });
BENCHMARK(BM_TraceLibraryOff)
    ->Setup([](const benchmark::State &) { SetUp("zype-bench-gate-off", "Enable=0\r\n", true); })
    ->Teardown([](const benchmark::State &) { TearDown(); })
    ->ThreadRange(1, 4);
BENCHMARK(BM_TraceLevelMasked)
    ->Setup([](const benchmark::State &) {
        SetUp("zype-bench-gate-masked", "Enable=1\r\nLevel=256\r\n", true);
    })
    ->Teardown([](const benchmark::State &) { TearDown(); })
    ->ThreadRange(1, 4);
BENCHMARK(BM_TraceLibraryAbsent)
    ->Setup([](const benchmark::State &) {
        SetUp("zype-bench-gate-absent", "Enable=1\r\n", false);
    })
    ->Teardown([](const benchmark::State &) { TearDown(); })
    ->ThreadRange(1, 4);

BENCHMARK_MAIN();
