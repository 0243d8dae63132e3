// The request corpus of the rating benchmarks (one URL a line, as
// bench_rating_db --write-tree writes it) and the timing of single ratings.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

struct RatingRequest {
    std::string host;
    std::string path;
};

inline std::vector<RatingRequest> ReadRatingRequests(const std::string &file)
{
    std::vector<RatingRequest> requests;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t hostStart = line.find("://") + 3;
        const size_t slash = line.find('/', hostStart);
        requests.push_back({line.substr(hostStart, slash - hostStart), line.substr(slash)});
    }
    return requests;
}

// Times each call of rate(request) over the requests in turn and reports p50
// and p99 in nanoseconds, and the share of calls for which rate was true.
template <typename Rate>
void RatingPercentiles(benchmark::State &state, const std::vector<RatingRequest> &requests,
                       const char *ratioName, Rate rate)
{
    std::vector<double> samples;
    samples.reserve(1 << 20);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        const RatingRequest &request = requests[i++ % requests.size()];
        const auto start = std::chrono::steady_clock::now();
        const bool hit = rate(request);
        const auto end = std::chrono::steady_clock::now();
        hits += hit ? 1 : 0;
        if (samples.size() < samples.capacity())
            samples.push_back(std::chrono::duration<double, std::nano>(end - start).count());
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["p50_ns"] = samples[samples.size() / 2];
        state.counters["p99_ns"] = samples[samples.size() * 99 / 100];
    }
    state.counters[ratioName] = double(hits) / double(std::max<size_t>(i, 1));
}
