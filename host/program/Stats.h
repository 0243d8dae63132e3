// The helper's counters in the Prometheus text exposition format: requests by
// mode, policy, verdict and reason, blocks by category, helper failures by
// cause, configuration loads, and the time to judge one request. Each helper
// process writes its own file (zype-host-<pid>.prom) for node_exporter's
// textfile collector; host/README.md shows the PromQL that sums them.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "BlockedLog.h"
#include "RatingDatabaseWatch.h"
#include "VerdictWords.h"

class HostStats {
public:
    // mode: the helper's mode as its label reads ("squid-acl", "shell", ...).
    explicit HostStats(std::string mode);
    ~HostStats();
    HostStats(const HostStats &) = delete;
    HostStats &operator=(const HostStats &) = delete;

    // One answered request and how long judging it took. Only one thread
    // counts (the one that judges); Text() may be asked from any.
    void CountRequest(std::string_view policy, const HostVerdict &verdict, double seconds);
    // A configuration was taken (ok; also the first one at start) or refused.
    void CountReload(bool ok);
    // A new rating database is in force (RatingDatabaseWatch.h): its generation.
    void CountRatingDatabase(uint64_t generation);
    // The rating database file of the configuration in force (empty: none),
    // from the judging thread; PollRatingDatabase looks at it, off that thread.
    void UseRatingDatabase(const std::string &path);
    void PollRatingDatabase();
    // The blocked log whose lost lines the counters show.
    void WatchBlockedLog(const BlockedLog &log);
    // A directory look-up failed (Directory.h), from the judging thread.
    void CountDirectoryFailure();

    // Every counter in the text exposition format.
    std::string Text() const;

private:
    struct Families;
    std::unique_ptr<Families> m_families;
    std::string m_mode;
    std::mutex m_databaseLock;
    std::string m_strDatabase;
    RatingDatabaseWatch m_databaseWatch; // by the publisher's thread only
};

// Writes the counters every 10 s to DIR/zype-host-<pid>.prom (DIR checked
// as StateFolder.h says, before each write), by a temporary file of a random
// name made exclusively and a rename, and removes the file at Stop; writes them to standard
// error at each SIGUSR1 and calls `reopen` at each SIGUSR2, and looks for a
// new rating database (HostStats::PollRatingDatabase). Its own thread.
class StatsPublisher {
public:
    StatsPublisher(HostStats &stats, std::function<void()> reopen);
    ~StatsPublisher();
    StatsPublisher(const StatsPublisher &) = delete;
    StatsPublisher &operator=(const StatsPublisher &) = delete;

    // folder empty: no file, only the signals. False with the reason when the
    // first file cannot be written.
    bool Start(const std::string &folder, std::string &error);
    void Stop();

    static constexpr int kIntervalMs = 10000;

private:
    bool WriteFile(std::string &error) const;
    void Run();

    HostStats &m_stats;
    const std::function<void()> m_reopen;
    std::string m_folder;
    std::string m_path;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};
