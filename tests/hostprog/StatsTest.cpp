// The counters of zype-host after a known series of answers, in the text
// exposition format.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "EngineLoader.h"
#include "Stats.h"
#include "ZyPort/System.h"

namespace {

std::string ReadAll(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

HostVerdict Answered(HostVerdict::Kind kind, bool block, const char *reason, const char *code)
{
    HostVerdict verdict;
    verdict.kind = kind;
    verdict.block = block;
    verdict.reason = reason;
    std::strcpy(verdict.record.szCategoryCode, code);
    if (std::strcmp(code, "4A") == 0)
        std::strcpy(verdict.record.szCategoryName, "Gambling");
    return verdict;
}

// The line as this process writes it: every series carries helper="<pid>".
bool Has(const std::string &text, std::string line)
{
    const std::string helper = "helper=\"" + std::to_string(ZyPort::GetProcessId()) + "\"";
    if (line[0] != '#') {
        const size_t brace = line.find('{');
        if (brace != std::string::npos && brace < line.find(' '))
            line.insert(brace + 1, helper + ",");
        else
            line.insert(line.find(' '), "{" + helper + "}");
    }
    return text.find("\n" + line + "\n") != std::string::npos;
}

TEST(HostStats, CountsEveryAnswerUnderBoundedLabels)
{
    HostStats stats("squid-acl");
    using Kind = HostVerdict::Kind;
    stats.CountReload(true);
    stats.CountRequest("default", Answered(Kind::Judged, true, "category", "4A"), 0.00002);
    stats.CountRequest("default", Answered(Kind::Judged, true, "category", "4A"), 0.00002);
    stats.CountRequest("default", Answered(Kind::Judged, true, "default block", ""), 0.0002);
    stats.CountRequest("default", Answered(Kind::Judged, false, "no rule matched", ""), 0.002);
    stats.CountRequest("default", Answered(Kind::Unconfigured, true, "no configuration", ""), 0.5);
    stats.CountRequest("default", Answered(Kind::TooLong, true, "URL too long", ""), 0.5);
    stats.CountReload(false);
    stats.CountReload(true);
    stats.CountRatingDatabase(1);
    stats.CountRatingDatabase(2);
    BlockedLog log([](const std::string &) {});
    std::string error;
    log.Open("", error); // no such file: every line is lost
    log.Write("a\n");
    log.Write("b\n");
    log.Flush();
    stats.WatchBlockedLog(log);
    const std::string text = stats.Text();
    const char *lines[] = {
        R"(zype_requests_total{mode="squid-acl",policy="default",reason="category",verdict="block"} 2)",
        R"(zype_requests_total{mode="squid-acl",policy="default",reason="default_block",verdict="block"} 1)",
        R"(zype_requests_total{mode="squid-acl",policy="default",reason="no_rule_matched",verdict="pass"} 1)",
        R"(zype_requests_total{mode="squid-acl",policy="default",reason="no_configuration",verdict="bh"} 1)",
        R"(zype_requests_total{mode="squid-acl",policy="default",reason="url_too_long",verdict="block"} 1)",
        R"(zype_blocks_total{category="4A",name="Gambling",policy="default"} 2)",
        R"(zype_blocks_total{category="none",name="",policy="default"} 2)",
        R"(zype_rating_database_generation 2)",
        R"(zype_blocked_log_errors_total 2)",
        "# TYPE zype_rating_database_loaded_timestamp_seconds gauge",
        R"(zype_bh_total{cause="not_serving"} 1)",
        R"(zype_bh_total{cause="engine_error"} 0)",
        R"(zype_reloads_total{result="ok"} 2)",
        R"(zype_reloads_total{result="refused"} 1)",
        R"(zype_config_generation 2)",
        R"(zype_judge_seconds_count 6)",
        R"(zype_judge_seconds_bucket{le="3e-05"} 2)",
        R"(zype_judge_seconds_bucket{le="0.0003"} 3)",
        R"(zype_judge_seconds_bucket{le="0.003"} 4)",
        R"(zype_judge_seconds_bucket{le="+Inf"} 6)",
        "# TYPE zype_judge_seconds histogram",
        "# TYPE zype_last_reload_timestamp_seconds gauge",
    };
    for (const char *line : lines)
        EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
}

// Requests are counted apart and added to the series when a text is
// written: a text asked while another thread counts, and asked again, adds
// each request once.
TEST(HostStats, EveryTextAddsEachRequestOnce)
{
    HostStats stats("shell");
    using Kind = HostVerdict::Kind;
    constexpr int kRequests = 20000;
    std::atomic<bool> done{false};
    std::thread judging([&] {
        for (int i = 0; i < kRequests; ++i) {
            const bool block = i % 4 == 0;
            stats.CountRequest(i % 2 == 0 ? "a" : "b",
                               Answered(i % 1000 == 0 ? Kind::EngineError : Kind::Judged, block,
                                        block ? "category" : "no rule matched", "4A"),
                               0.00002);
        }
        done = true;
    });
    size_t texts = 0;
    while (!done || texts < 2) {
        stats.Text();
        ++texts;
    }
    judging.join();
    stats.CountDirectoryFailure();
    stats.Text();
    stats.CountDirectoryFailure();
    const std::string text = stats.Text();
    const char *lines[] = {
        R"(zype_requests_total{mode="shell",policy="a",reason="category",verdict="block"} 4980)",
        R"(zype_requests_total{mode="shell",policy="a",reason="category",verdict="bh"} 20)",
        R"(zype_requests_total{mode="shell",policy="a",reason="no_rule_matched",verdict="pass"} 5000)",
        R"(zype_requests_total{mode="shell",policy="b",reason="no_rule_matched",verdict="pass"} 10000)",
        R"(zype_blocks_total{category="4A",name="Gambling",policy="a"} 4980)",
        R"(zype_bh_total{cause="engine_error"} 20)",
        R"(zype_directory_failures_total 2)",
        R"(zype_judge_seconds_count 20000)",
        R"(zype_judge_seconds_bucket{le="3e-05"} 20000)",
        R"(zype_judge_seconds_bucket{le="1e-05"} 0)",
    };
    for (const char *line : lines)
        EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
}

} // namespace

// The counters' folder: links planted under the names a helper writes are
// neither followed nor written through, and a folder that is a link, or
// that others may write, is refused.
TEST(StatsPublisher, FollowsNoPlantedLink)
{
    CTempFolder folder("zystats");
    const auto stats = folder.Path() / "stats";
    std::filesystem::create_directory(stats);
    std::filesystem::permissions(stats, std::filesystem::perms(0755));
    const auto victim = folder.Path() / "victim";
    std::ofstream(victim) << "keep\n";
    std::filesystem::permissions(victim, std::filesystem::perms(0600));
    const std::string pid = std::to_string(ZyPort::GetProcessId());
    std::filesystem::create_symlink(victim, stats / ("zype-host-" + pid + ".prom.tmp"));
    std::filesystem::create_symlink(victim, stats / ("zype-host-" + pid + ".prom"));
    HostStats counters("shell");
    {
        StatsPublisher publisher(counters, nullptr);
        std::string error;
        ASSERT_TRUE(publisher.Start(stats.string(), error)) << error;
        const auto written = stats / ("zype-host-" + pid + ".prom");
        EXPECT_FALSE(std::filesystem::is_symlink(written));
        EXPECT_NE(ReadAll(written).find("zype_bh_total"), std::string::npos);
        EXPECT_EQ(std::filesystem::status(written).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms(0644));
        publisher.Stop();
    }
    EXPECT_EQ(ReadAll(victim), "keep\n");
    EXPECT_EQ(std::filesystem::status(victim).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));

    const auto linked = folder.Path() / "linked";
    std::filesystem::create_directory_symlink(stats, linked);
    const auto open = folder.Path() / "open";
    std::filesystem::create_directory(open);
    std::filesystem::permissions(open, std::filesystem::perms(0777));
    for (const auto &refused : {linked, open, folder.Path() / "missing"}) {
        StatsPublisher publisher(counters, nullptr);
        std::string error;
        EXPECT_FALSE(publisher.Start(refused.string(), error)) << refused;
        EXPECT_NE(error.find("the --stats folder " + refused.string()), std::string::npos) << error;
    }
    EXPECT_FALSE(std::filesystem::exists(open / ("zype-host-" + pid + ".prom")));
}
