// Cost of one list question: normalising the URL, then walking a full list of
// 500 entries (the most the host delivers) that misses or hits.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "EntryShapes.h"
#include "url/MatchingUrl.h"
#include "url/MatchingUrlList.h"
#include "url/UrlString.h"

namespace {

// A mix of the entry shapes administrators write; tag keeps lists apart.
CMatchingUrlList MakeList(size_t count, const std::string &tag = "")
{
    CMatchingUrlList list;
    for (size_t i = 0; i < count; ++i) {
        const std::string entry = ShapedEntry(i, tag + std::to_string(i));
        list.AddUrl(entry.c_str());
    }
    return list;
}

const char *const kTypicalUrls[] = {
    "http://www.news.example/2024/06/11/story.html?utm_source=feed&ref=home",
    "https://cdn.static.example/assets/app.min.js",
    "http://Search.Example/search?q=url%20filter&lang=en",
    "https://shop.example:8443/cart/checkout?id=12345",
};

void BM_ParseUrl(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state) {
        CMatchingUrl url;
        benchmark::DoNotOptimize(url.Parse(kTypicalUrls[i++ % std::size(kTypicalUrls)]));
    }
}
BENCHMARK(BM_ParseUrl);

void BM_DecomposeUrl(benchmark::State &state)
{
    size_t i = 0;
    for (auto _ : state) {
        CUrlString url(kTypicalUrls[i++ % std::size(kTypicalUrls)]);
        benchmark::DoNotOptimize(url.GetExtension());
    }
}
BENCHMARK(BM_DecomposeUrl);

// No entry matches: every question walks all entries.
void BM_ListMiss(benchmark::State &state)
{
    CMatchingUrlList list = MakeList(static_cast<size_t>(state.range(0)));
    std::vector<CMatchingUrl> urls(std::size(kTypicalUrls));
    for (size_t i = 0; i < urls.size(); ++i)
        urls[i].Parse(kTypicalUrls[i]);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(list.IsMatch(urls[i++ % urls.size()]));
}
BENCHMARK(BM_ListMiss)->Arg(500);

// Hits on entries spread over the list: each question moves another entry to
// the front, so the walk length changes from question to question.
void BM_ListHitSpread(benchmark::State &state)
{
    CMatchingUrlList list = MakeList(500);
    std::vector<CMatchingUrl> urls(8);
    for (size_t i = 0; i < urls.size(); ++i) {
        const std::string text = "http://www.domain" + std::to_string(i * 60 + 1) + ".test/page";
        urls[i].Parse(text.c_str());
    }
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(list.IsMatch(urls[i++ % urls.size()]));
}
BENCHMARK(BM_ListHitSpread);

// The whole question as a scan asks it: parse, then a miss on the whitelist
// and a blacklist hit (on the entry that the first question moved to the front).
void BM_ScanQuestion(benchmark::State &state)
{
    CMatchingUrlList white = MakeList(500, "w");
    CMatchingUrlList black = MakeList(500);
    for (auto _ : state) {
        CMatchingUrl url;
        url.Parse("http://media498.example/img/banner.jpg");
        benchmark::DoNotOptimize(white.IsMatch(url) || black.IsMatch(url));
    }
}
BENCHMARK(BM_ScanQuestion);

} // namespace

BENCHMARK_MAIN();
