// The counters of a build without prometheus-cpp (the Windows build): nothing
// is counted and --stats is refused; the signals of the publisher do not
// exist there either.
#include "Stats.h"

struct HostStats::Families {};

HostStats::HostStats(std::string mode) : m_mode(std::move(mode)) {}

HostStats::~HostStats() = default;

void HostStats::CountRequest(std::string_view, const HostVerdict &, double) {}

void HostStats::CountReload(bool) {}

void HostStats::WatchBlockedLog(const BlockedLog &) {}

void HostStats::CountDirectoryFailure() {}

void HostStats::CountRatingDatabase(uint64_t) {}

void HostStats::UseRatingDatabase(const std::string &) {}

void HostStats::PollRatingDatabase() {}

std::string HostStats::Text() const { return std::string(); }

StatsPublisher::StatsPublisher(HostStats &stats, std::function<void()> reopen)
    : m_stats(stats), m_reopen(std::move(reopen))
{}

StatsPublisher::~StatsPublisher() { Stop(); }

bool StatsPublisher::Start(const std::string &folder, std::string &error)
{
    if (folder.empty())
        return true;
    error = "--stats needs a build with prometheus-cpp; this zype-host has none";
    return false;
}

void StatsPublisher::Stop() {}

bool StatsPublisher::WriteFile(std::string &) const { return false; }

void StatsPublisher::Run() {}
