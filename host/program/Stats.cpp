#include "Stats.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "StateFolder.h"
#include "StderrLine.h"
#include "ZyPort/FileText.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"
#include "ZyPort/UserSignals.h"

namespace {

// Times to judge one request, in seconds: 10 µs to 1 s.
constexpr double kJudgeBounds[] = {0.00001, 0.00003, 0.0001, 0.0003, 0.001, 0.003,
                                   0.01,    0.03,    0.1,    0.3,    1.0};
constexpr size_t kJudgeBucketCount = std::size(kJudgeBounds) + 1; // and one above them all
const prometheus::Histogram::BucketBoundaries kJudgeBuckets(std::begin(kJudgeBounds),
                                                            std::end(kJudgeBounds));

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
            .Help("Blocked requests by policy, category code (none: no category decided) and "
                  "the category's name")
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
    prometheus::Gauge &databaseGeneration =
        prometheus::BuildGauge()
            .Name("zype_rating_database_generation")
            .Help("Number of the rating database in force: 1 for the one at start, one more "
                  "at each new one that verified; 0 without one")
            .Labels(helper)
            .Register(registry)
            .Add({});
    prometheus::Gauge &databaseLoaded = prometheus::BuildGauge()
                                            .Name("zype_rating_database_loaded_timestamp_seconds")
                                            .Help("When the rating database in force was taken")
                                            .Labels(helper)
                                            .Register(registry)
                                            .Add({});
    prometheus::Counter &blockedLogErrors =
        prometheus::BuildCounter()
            .Name("zype_blocked_log_errors_total")
            .Help("Blocked-log lines that could not be written (lost)")
            .Labels(helper)
            .Register(registry)
            .Add({});
    prometheus::Counter &directoryFailures =
        prometheus::BuildCounter()
            .Name("zype_directory_failures_total")
            .Help("Directory look-ups that failed (after one, none for the directory's "
                  "retry-seconds)")
            .Labels(helper)
            .Register(registry)
            .Add({});
    const BlockedLog *blockedLog = nullptr;
    uint64_t blockedLogLostWritten = 0;
    prometheus::Histogram &judge = prometheus::BuildHistogram()
                                       .Name("zype_judge_seconds")
                                       .Help("Time to judge one request")
                                       .Labels(helper)
                                       .Register(registry)
                                       .Add({}, kJudgeBuckets);
    // Each request is counted in plain per-process tallies, which the text
    // adds to the prometheus series when it is written: a series' own
    // increment is an atomic read-modify-write, the histogram's takes a
    // mutex. Only the judging thread counts, so a tally is a relaxed load and
    // store; `lock` keeps a new tally out of the way of a text being written.
    struct Tally {
        std::atomic<uint64_t> count{0};
        prometheus::Counter *series = nullptr;
        uint64_t written = 0; // what the series holds already (under `lock`)
        void Bump()
        {
            count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
        void Write()
        {
            const uint64_t now = count.load(std::memory_order_relaxed);
            if (now != written)
                series->Increment(static_cast<double>(now - written));
            written = now;
        }
    };
    std::mutex lock;
    // By label set: the values, each ended by a byte no value holds.
    std::unordered_map<std::string, Tally> requestTallies;
    std::unordered_map<std::string, Tally> blockTallies;
    Tally engineErrors;
    Tally notServing;
    Tally directoryFailed;
    std::string key; // the judging thread's
    // The first label sets of requests met, each with the tallies it counts
    // in, looked through before the maps (by the judging thread only): a
    // helper meets a handful, and comparing them costs less than hashing.
    struct Seen {
        std::string policy;
        const char *verdict;
        std::string reason;
        std::string code; // of a block
        std::string name; // of its category
        Tally *requests;
        Tally *blocks; // null but for a block
    };
    static constexpr size_t kFirstSeen = 16;
    std::vector<Seen> firstSeen;
    // The histogram of judging times: a tally per bucket (the last one above
    // every boundary) and the sum of the times.
    std::atomic<uint64_t> judged[kJudgeBucketCount] = {};
    std::atomic<double> judgedSeconds{0.0};
    uint64_t judgedWritten[kJudgeBucketCount] = {};
    double judgedSecondsWritten = 0.0;

    // The tally of a label set, made (with its series) at its first request.
    template <class MakeSeries>
    Tally &TallyOf(std::unordered_map<std::string, Tally> &tallies,
                   std::initializer_list<std::string_view> values, MakeSeries makeSeries)
    {
        key.clear();
        for (const std::string_view value : values)
            key.append(value).push_back('\0');
        const auto found = tallies.find(key);
        if (found != tallies.end())
            return found->second;
        std::lock_guard<std::mutex> guard(lock);
        Tally &tally = tallies[key];
        tally.series = &makeSeries();
        return tally;
    }

    // Adds what was counted since the last text to the series.
    void WriteTallies()
    {
        for (auto &entry : requestTallies)
            entry.second.Write();
        for (auto &entry : blockTallies)
            entry.second.Write();
        engineErrors.Write();
        notServing.Write();
        directoryFailed.Write();
        if (blockedLog != nullptr) {
            const uint64_t lost = blockedLog->Lost();
            if (lost != blockedLogLostWritten)
                blockedLogErrors.Increment(static_cast<double>(lost - blockedLogLostWritten));
            blockedLogLostWritten = lost;
        }
        std::vector<double> buckets(kJudgeBucketCount);
        bool any = false;
        for (size_t i = 0; i < buckets.size(); ++i) {
            const uint64_t now = judged[i].load(std::memory_order_relaxed);
            buckets[i] = static_cast<double>(now - judgedWritten[i]);
            any = any || now != judgedWritten[i];
            judgedWritten[i] = now;
        }
        const double seconds = judgedSeconds.load(std::memory_order_relaxed);
        if (any)
            judge.ObserveMultiple(buckets, seconds - judgedSecondsWritten);
        judgedSecondsWritten = seconds;
    }
};

HostStats::HostStats(std::string mode)
    : m_families(std::make_unique<Families>()), m_mode(std::move(mode))
{
    // Series of fixed labels exist from the start, at zero.
    m_families->engineErrors.series = &m_families->broken.Add({{"cause", "engine_error"}});
    m_families->notServing.series = &m_families->broken.Add({{"cause", "not_serving"}});
    m_families->directoryFailed.series = &m_families->directoryFailures;
    for (const char *result : {"ok", "refused"})
        m_families->reloads.Add({{"result", result}});
}

HostStats::~HostStats() = default;

void HostStats::CountDirectoryFailure() { m_families->directoryFailed.Bump(); }

void HostStats::CountRequest(std::string_view policy, const HostVerdict &verdict, double seconds)
{
    Families &f = *m_families;
    const bool broken = Broken(verdict);
    static const char *const kVerdicts[] = {"bh", "block", "pass"};
    const char *kind = kVerdicts[broken ? 0 : verdict.block ? 1 : 2];
    std::string code;
    std::string_view name;
    if (!broken && verdict.block) {
        code = BlockedCategoryCode(verdict);
        if (code.empty())
            code = "none";
        else
            name = RecordField(verdict.record.szCategoryName);
    }
    const Families::Seen *seen = nullptr;
    for (const auto &first : f.firstSeen) {
        if (first.verdict == kind && first.reason == verdict.reason && first.code == code &&
            first.name == name && first.policy == policy) {
            seen = &first;
            break;
        }
    }
    Families::Seen made;
    if (seen == nullptr) {
        made = {std::string(policy), kind,    verdict.reason, code,
                std::string(name),   nullptr, nullptr};
        made.requests = &f.TallyOf(
            f.requestTallies, {policy, kind, verdict.reason}, [&]() -> prometheus::Counter & {
                return f.requests.Add({{"mode", m_mode},
                                       {"policy", std::string(policy)},
                                       {"verdict", kind},
                                       {"reason", LabelWords(verdict.reason)}});
            });
        if (!code.empty())
            made.blocks =
                &f.TallyOf(f.blockTallies, {policy, code, name}, [&]() -> prometheus::Counter & {
                    return f.blocks.Add({{"policy", std::string(policy)},
                                         {"category", code},
                                         {"name", std::string(name)}});
                });
        if (f.firstSeen.size() < Families::kFirstSeen)
            f.firstSeen.push_back(made);
        seen = &made;
    }
    seen->requests->Bump();
    if (seen->blocks != nullptr)
        seen->blocks->Bump();
    if (broken)
        (verdict.kind == HostVerdict::Kind::EngineError ? f.engineErrors : f.notServing).Bump();
    const size_t bucket = static_cast<size_t>(
        std::lower_bound(std::begin(kJudgeBounds), std::end(kJudgeBounds), seconds) -
        std::begin(kJudgeBounds));
    f.judged[bucket].store(f.judged[bucket].load(std::memory_order_relaxed) + 1,
                           std::memory_order_relaxed);
    f.judgedSeconds.store(f.judgedSeconds.load(std::memory_order_relaxed) + seconds,
                          std::memory_order_relaxed);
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

void HostStats::CountRatingDatabase(uint64_t generation)
{
    m_families->databaseGeneration.Set(static_cast<double>(generation));
    m_families->databaseLoaded.Set(
        static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count()));
}

void HostStats::UseRatingDatabase(const std::string &path)
{
    std::lock_guard<std::mutex> guard(m_databaseLock);
    m_strDatabase = path;
}

void HostStats::PollRatingDatabase()
{
    std::string path;
    {
        std::lock_guard<std::mutex> guard(m_databaseLock);
        path = m_strDatabase;
    }
    if (m_databaseWatch.Poll(path, ZyPort::CoarseSecond()))
        CountRatingDatabase(m_databaseWatch.Generation());
}

void HostStats::WatchBlockedLog(const BlockedLog &log)
{
    std::lock_guard<std::mutex> guard(m_families->lock);
    m_families->blockedLog = &log;
}

std::string HostStats::Text() const
{
    std::lock_guard<std::mutex> guard(m_families->lock);
    m_families->WriteTallies();
    return prometheus::TextSerializer().Serialize(m_families->registry.Collect());
}

StatsPublisher::StatsPublisher(HostStats &stats, std::function<void()> reopen)
    : m_stats(stats), m_reopen(std::move(reopen))
{}

StatsPublisher::~StatsPublisher() { Stop(); }

bool StatsPublisher::Start(const std::string &folder, std::string &error)
{
    if (!folder.empty()) {
        std::string path = folder;
        if (path.back() != '/' && path.back() != ZyPort::PathSeparator())
            path += ZyPort::PathSeparator();
        m_folder = folder;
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
    // Looked at before every write: a folder replaced by a link meanwhile
    // is not written through. The collector reads only names ending in
    // ".prom": the temporary file's does not.
    std::string reason;
    if (!CheckStatsFolder(m_folder, reason) ||
        !ZyPort::WriteSharedTextFile(m_path, m_stats.Text(), reason)) {
        error = "cannot write " + m_path + ": " + reason;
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
        // The database is read only where counters are shown: a file, or
        // SIGUSR1's text.
        const bool show = ZyPort::TakeShowRequest();
        if (show || !m_path.empty())
            m_stats.PollRatingDatabase();
        if (show) {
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
