// Cost of one whole URL scan through the engine: argument checks, exclusion
// test, snapshot switch, both list questions against 500-entry lists, and the
// 688-byte record, with rating off (the rating engine's own time is not ours).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EmbeddedHost.h"
#include "engine/UrlFilterEngine.h"

namespace {

std::vector<std::string> Entries(const std::string &tag)
{
    std::vector<std::string> entries;
    for (int i = 0; i < ZYPE_URL_LIST_MAX; ++i)
        entries.push_back("http://" + tag + std::to_string(i) + ".example/*");
    return entries;
}

class ScanBench {
public:
    ScanBench()
    {
        std::strcpy(m_host.Main().szExclusionExtensions, "jpg,gif,png,css,js");
        m_host.AddCategory("UD", "User defined");
        m_host.AddGroup("01", "Blocked", "UD");
        m_host.SetWhitelist(Entries("white"));
        m_host.SetBlacklist(Entries("black"));
        m_engine.Init(m_host.Param());
        ZypeContextParam param{1, 0, 0};
        m_ctx = m_engine.CreateContext(&param);
        m_request = std::make_unique<ZypeUrlRequest>();
    }
    ~ScanBench()
    {
        m_engine.FreeContext(m_ctx);
        m_engine.Exit();
    }

    bool Reload() { return m_engine.ReloadConfiguration() == ZYPE_OK; }

    bool Scan(const char *url)
    {
        std::memset(m_request->szUrl, 0, sizeof(m_request->szUrl));
        std::strcpy(m_request->szUrl, url);
        ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0, m_request.get()};
        ZypeScanOutput out{0, nullptr};
        if (m_engine.Scan(m_ctx, &input, &out) != ZYPE_OK)
            return false;
        m_engine.FreeOutput(&out);
        return true;
    }

private:
    CEmbeddedHost m_host;
    CUrlFilterEngine m_engine;
    ZypxContext m_ctx = ZYPX_INVALID_CONTEXT;
    std::unique_ptr<ZypeUrlRequest> m_request;
};

void Run(benchmark::State &state, const char *url)
{
    ScanBench bench;
    for (auto _ : state)
        if (!bench.Scan(url))
            state.SkipWithError("scan failed");
}

// A URL on neither list walks both lists to their end and passes.
void BM_ScanNoMatch(benchmark::State &state)
{
    Run(state, "http://www.news.example/2024/06/story.html?ref=home");
}
// The last blacklist entry: a full whitelist walk, then a hit (moved to the front).
void BM_ScanBlacklisted(benchmark::State &state) { Run(state, "http://black499.example/page"); }
// An excluded extension passes before any list question.
void BM_ScanExcluded(benchmark::State &state) { Run(state, "http://cdn.example/img/logo.png"); }

// A reload of both 500-entry lists in the engine linked in (no log, no library
// copy), so that a profile shows the engine's own symbols.
void BM_ReloadLinked(benchmark::State &state)
{
    ScanBench bench;
    for (auto _ : state)
        if (!bench.Reload())
            state.SkipWithError("reload failed");
}

BENCHMARK(BM_ScanNoMatch);
BENCHMARK(BM_ReloadLinked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScanBlacklisted);
BENCHMARK(BM_ScanExcluded);

} // namespace

BENCHMARK_MAIN();
