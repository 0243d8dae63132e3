#include "Stats.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <utility>

#include "StderrLine.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"
#include "ZyPort/UserSignals.h"

namespace {

// Times to judge one request, in seconds: 10 µs to 1 s.
const prometheus::Histogram::BucketBoundaries kJudgeBuckets = {
    0.00001, 0.00003, 0.0001, 0.0003, 0.001, 0.003, 0.01, 0.03, 0.1, 0.3, 1.0};

std::string BrokenCause(const HostVerdict &verdict)
{
    return verdict.kind == HostVerdict::Kind::EngineError ? "engine_error" : "not_serving";
}

bool Broken(const HostVerdict &verdict)
{
    return verdict.kind == HostVerdict::Kind::EngineError ||
           verdict.kind == HostVerdict::Kind::Unconfigured;
}

} // namespace

struct HostStats::Families {
    prometheus::Registry registry;
    // Every helper of a proxy writes its own file; the collector takes them
    // together, so each series says whose it is.
    const prometheus::Labels helper = {{"helper", std::to_string(ZyPort::GetProcessId())}};
    prometheus::Family<prometheus::Counter> &requests =
        prometheus::BuildCounter()
            .Name("zype_requests_total")
            .Help("Requests answered, by mode, policy, verdict (block, pass, bh) and reason")
            .Labels(helper)
            .Register(registry);
    prometheus::Family<prometheus::Counter> &blocks =
        prometheus::BuildCounter()
            .Name("zype_blocks_total")
            .Help("Blocked requests by policy and category code (none: no category decided)")
            .Labels(helper)
            .Register(registry);
    prometheus::Family<prometheus::Counter> &broken =
        prometheus::BuildCounter()
            .Name("zype_bh_total")
            .Help("Requests answered as a helper failure, by cause")
            .Labels(helper)
            .Register(registry);
    prometheus::Family<prometheus::Counter> &reloads =
        prometheus::BuildCounter()
            .Name("zype_reloads_total")
            .Help("Configurations taken (ok) or refused, the first one at start included")
            .Labels(helper)
            .Register(registry);
    prometheus::Gauge &lastReload = prometheus::BuildGauge()
                                        .Name("zype_last_reload_timestamp_seconds")
                                        .Help("When the configuration in force was taken")
                                        .Labels(helper)
                                        .Register(registry)
                                        .Add({});
    prometheus::Gauge &generation =
        prometheus::BuildGauge()
            .Name("zype_config_generation")
            .Help("Number of the configuration in force: 1 at start, one more at each reload")
            .Labels(helper)
            .Register(registry)
            .Add({});
    prometheus::Histogram &judge = prometheus::BuildHistogram()
                                       .Name("zype_judge_seconds")
                                       .Help("Time to judge one request")
                                       .Labels(helper)
                                       .Register(registry)
                                       .Add({}, kJudgeBuckets);
    // The series each request counts in, found once per label set: a
    // family's own look-up builds its label map and hashes it at every call.
    // Only the judging thread counts; the family keeps every series alive.
    std::unordered_map<std::string, prometheus::Counter *> requestSeries;
    std::unordered_map<std::string, prometheus::Counter *> blockSeries;
};

namespace {

// The key of a label set: the values, each ended by a byte no value holds.
std::string SeriesKey(std::initializer_list<std::string_view> values)
{
    std::string key;
    for (const std::string_view value : values)
        key.append(value).push_back('\0');
    return key;
}

} // namespace

HostStats::HostStats(std::string mode)
    : m_families(std::make_unique<Families>()), m_mode(std::move(mode))
{
    // Series of fixed labels exist from the start, at zero.
    for (const char *cause : {"engine_error", "not_serving"})
        m_families->broken.Add({{"cause", cause}});
    for (const char *result : {"ok", "refused"})
        m_families->reloads.Add({{"result", result}});
}

HostStats::~HostStats() = default;

void HostStats::CountRequest(const std::string &policy, const HostVerdict &verdict, double seconds)
{
    const bool broken = Broken(verdict);
    const char *kind = broken ? "bh" : verdict.block ? "block" : "pass";
    prometheus::Counter *&requests =
        m_families->requestSeries[SeriesKey({policy, kind, verdict.reason})];
    if (requests == nullptr)
        requests = &m_families->requests.Add({{"mode", m_mode},
                                              {"policy", policy},
                                              {"verdict", kind},
                                              {"reason", LabelWords(verdict.reason)}});
    requests->Increment();
    if (broken) {
        m_families->broken.Add({{"cause", BrokenCause(verdict)}}).Increment();
    } else if (verdict.block) {
        std::string code = BlockedCategoryCode(verdict);
        if (code.empty())
            code = "none";
        prometheus::Counter *&blocks = m_families->blockSeries[SeriesKey({policy, code})];
        if (blocks == nullptr)
            blocks = &m_families->blocks.Add({{"policy", policy}, {"category", code}});
        blocks->Increment();
    }
    m_families->judge.Observe(seconds);
}

void HostStats::CountReload(bool ok)
{
    m_families->reloads.Add({{"result", ok ? "ok" : "refused"}}).Increment();
    if (!ok)
        return;
    m_families->generation.Increment();
    m_families->lastReload.Set(
        static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count()));
}

std::string HostStats::Text() const
{
    return prometheus::TextSerializer().Serialize(m_families->registry.Collect());
}

StatsPublisher::StatsPublisher(const HostStats &stats, std::function<void()> reopen)
    : m_stats(stats), m_reopen(std::move(reopen))
{}

StatsPublisher::~StatsPublisher() { Stop(); }

bool StatsPublisher::Start(const std::string &folder, std::string &error)
{
    if (!folder.empty()) {
        std::string path = folder;
        if (path.back() != '/' && path.back() != ZyPort::PathSeparator())
            path += ZyPort::PathSeparator();
        m_path = path + "zype-host-" + std::to_string(ZyPort::GetProcessId()) + ".prom";
        if (!WriteFile(error))
            return false;
    }
    ZyPort::WatchUserSignals();
    m_thread = std::thread([this] { Run(); });
    return true;
}

void StatsPublisher::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
}

bool StatsPublisher::WriteFile(std::string &error) const
{
    // The collector reads only names ending in ".prom": the temporary one does not.
    const std::string temporary = m_path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << m_stats.Text();
        out.close();
        // Readable by the collector, whatever the proxy's umask.
        std::error_code ignored;
        std::filesystem::permissions(temporary, std::filesystem::perms(0644), ignored);
        if (!out) {
            error = "cannot write " + temporary;
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, m_path, code);
    if (code) {
        error = "cannot rename " + temporary + " to " + m_path + ": " + code.message();
        std::filesystem::remove(temporary, code);
        return false;
    }
    return true;
}

void StatsPublisher::Run()
{
    // The signals are looked at five times a second; the file is written every interval.
    constexpr auto kTick = std::chrono::milliseconds(200);
    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIntervalMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, kTick, [this] { return m_stop; })) {
        if (ZyPort::TakeShowRequest()) {
            const std::string text = m_stats.Text();
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
        }
        if (ZyPort::TakeReopenRequest() && m_reopen)
            m_reopen();
        if (!m_path.empty() && std::chrono::steady_clock::now() >= next) {
            next += std::chrono::milliseconds(kIntervalMs);
            std::string error;
            if (!WriteFile(error))
                SayToStderr("zype-host: " + error);
        }
    }
}
