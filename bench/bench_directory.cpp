// Look-ups of a user's groups through Directory (DirectoryClient with the
// membership cache), against the directory that ZYPE_BENCH_LDAP_URI names
// (scripts/bench-directory.sh starts a slapd on loopback and sets these):
// ZYPE_BENCH_LDAP_BASE, ZYPE_BENCH_LDAP_BIND_DN, ZYPE_BENCH_LDAP_PASSWORD,
// ZYPE_BENCH_LDAP_USERS (how many users bench0..benchN-1 it holds).
//
// - BM_DirectoryLookup/cached:0: the cache holds nothing (cache-seconds = 0):
//   every look-up is a user search and a group search, users in turn.
// - BM_DirectoryLookup/cached:1: the same users, all cached beforehand.
// Each look-up is timed on its own: p50_us and p99_us over the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "Directory.h"

namespace {

std::string Env(const char *name)
{
    const char *value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

void BM_DirectoryLookup(benchmark::State &state)
{
    const bool cached = state.range(0) != 0;
    DirectorySettings settings;
    settings.name = "bench";
    settings.uri = Env("ZYPE_BENCH_LDAP_URI");
    settings.base = Env("ZYPE_BENCH_LDAP_BASE");
    settings.bindDn = Env("ZYPE_BENCH_LDAP_BIND_DN");
    settings.bindPassword = Env("ZYPE_BENCH_LDAP_PASSWORD");
    settings.userFilter = "(&(objectClass=inetOrgPerson)(uid=%u))";
    settings.cacheSeconds = cached ? 3600 : 0;
    settings.missSeconds = settings.cacheSeconds;
    const int users = std::max(1, std::atoi(Env("ZYPE_BENCH_LDAP_USERS").c_str()));
    if (settings.uri.empty()) {
        state.SkipWithError("ZYPE_BENCH_LDAP_URI is not set (scripts/bench-directory.sh)");
        return;
    }
    std::string failure;
    Directory directory(settings, [&failure](const std::string &line) { failure = line; });
    std::vector<std::string> names;
    for (int i = 0; i < users; ++i)
        names.push_back("bench" + std::to_string(i));
    std::string why;
    if (cached) {
        for (const std::string &name : names) {
            if (directory.Of(name, 0, why) == nullptr) {
                state.SkipWithError(why.c_str());
                return;
            }
        }
    }
    std::vector<double> micros;
    size_t next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Membership *membership = directory.Of(names[next], 1, why);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
        if (membership == nullptr || !membership->found || membership->groupCns.empty()) {
            state.SkipWithError(("look-up failed: " + why).c_str());
            return;
        }
        next = (next + 1) % names.size();
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    }
    state.SetItemsProcessed(static_cast<int64_t>(micros.size()));
}

BENCHMARK(BM_DirectoryLookup)->ArgName("cached")->Arg(0)->Arg(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
