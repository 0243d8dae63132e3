// The category-group work of a configuration: loading the tables (groups,
// blocked-category texts) and, per rated URL, the verdict's category check
// plus the group lookups of the output record. Two configurations: the worst
// case the records allow (256 blocked groups, each 767 bytes of distinct
// three-byte items) and a realistic maximal one (256 categories in 40 groups,
// 12 of them blocked).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "EmbeddedHost.h"
#include "config/UrlFilterConfig.h"
#include "verdict/OutputRecord.h"
#include "verdict/RatingVerdict.h"
#include "verdict/UrlOutputBuilder.h"

namespace {

std::string Hex2(unsigned value)
{
    static const char kHex[] = "0123456789ABCDEF";
    return {kHex[(value >> 4) & 0xF], kHex[value & 0xF]};
}

// Distinct three-byte items: no code of a rated byte is among them, so the
// category check and the group lookups have to look at everything.
void WorstCase(CEmbeddedHost &host)
{
    static const char kChars[] = "ghijklmnopqrstuvwxyzGHIJKLMNOPQRSTUVWXYZ";
    const unsigned base = sizeof(kChars) - 1;
    std::string ids;
    unsigned item = 0;
    for (unsigned group = 0; group < ZYPE_TABLE_MAX; ++group) {
        std::string codes;
        while (codes.size() + 4 <= ZYPE_CSV_FIELD_SIZE - 1) {
            if (!codes.empty())
                codes += ',';
            codes += {kChars[item % base], kChars[item / base % base],
                      kChars[item / base / base % base]};
            ++item;
        }
        host.AddGroup(Hex2(group), "Group " + Hex2(group), codes);
        ids += (ids.empty() ? "" : ",") + Hex2(group);
        host.AddGroupValue(group, Hex2(group));
    }
    ids.copy(host.Main().szBlockCategoryGroups, sizeof(host.Main().szBlockCategoryGroups) - 1);
    for (unsigned code = 0; code < ZYPE_TABLE_MAX; ++code)
        host.AddCategory(Hex2(code), "Category " + Hex2(code));
}

// Every category in one of 40 groups, 12 groups blocked, 4 phishing.
void Realistic(CEmbeddedHost &host)
{
    std::string block;
    std::string phish;
    for (unsigned group = 0; group < 40; ++group) {
        std::string codes;
        for (unsigned code = group; code < ZYPE_TABLE_MAX; code += 40)
            codes += (codes.empty() ? "" : ",") + Hex2(code);
        host.AddGroup(Hex2(group), "Group " + Hex2(group), codes);
        host.AddGroupValue(group + 1, Hex2(group));
        if (group < 12)
            block += (block.empty() ? "" : ",") + Hex2(group);
        else if (group < 16)
            phish += (phish.empty() ? "" : ",") + Hex2(group);
    }
    block.copy(host.Main().szBlockCategoryGroups, sizeof(host.Main().szBlockCategoryGroups) - 1);
    phish.copy(host.Main().szBlockPhishCategoryGrps,
               sizeof(host.Main().szBlockPhishCategoryGrps) - 1);
    for (unsigned code = 0; code < ZYPE_TABLE_MAX; ++code)
        host.AddCategory(Hex2(code), "Category " + Hex2(code));
}

using Setup = void (*)(CEmbeddedHost &);

std::unique_ptr<CUrlFilterConfig> Load(CEmbeddedHost &host)
{
    auto config = std::make_unique<CUrlFilterConfig>();
    config->m_pFunc = host.Param();
    return config->Load() == ZYPE_OK ? std::move(config) : nullptr;
}

void BM_Load(benchmark::State &state, Setup setup)
{
    CEmbeddedHost host;
    setup(host);
    for (auto _ : state) {
        std::unique_ptr<CUrlFilterConfig> config = Load(host);
        if (!config) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(config.get());
    }
}

// One rated URL: four categories through the category check (none blocked,
// the last one passes with notify-all), then the output record.
void BM_Rating(benchmark::State &state, Setup setup)
{
    CEmbeddedHost host;
    setup(host);
    host.Main().dwEnableCategoryChk = 1;
    host.Main().dwEnablePhishChk = 1;
    host.Main().dwNotifyAll = 1;
    std::unique_ptr<CUrlFilterConfig> config = Load(host);
    if (!config) {
        state.SkipWithError("load failed");
        return;
    }
    RatingVerdictInput rating;
    rating.dwCategoryCount = 4;
    rating.ai8Categories[0] = static_cast<int8_t>(0x7E);
    rating.ai8Categories[1] = static_cast<int8_t>(0x7D);
    rating.ai8Categories[2] = static_cast<int8_t>(0x7C);
    rating.ai8Categories[3] = static_cast<int8_t>(0x7B);
    const RatingPolicy policy{config->m_cfg, config->GetBlockCategories(),
                              config->GetBlockPhishCategories(), config->GetBlockCategoryBytes(),
                              config->GetBlockPhishCategoryBytes()};
    for (auto _ : state) {
        UrlVerdict out;
        out.dwVerdict = 0;
        out.dwReason = 0;
        CheckRating(rating, policy, out, "bench");
        UrlVerdict verdict;
        verdict.dwVerdict = out.dwVerdict;
        verdict.dwReason = out.dwReason;
        verdict.strCategoryCode = out.strCategoryCode;
        ZypeScanOutput holder{0, nullptr};
        BuildUrlOutput("bench", holder, verdict, *config);
        benchmark::DoNotOptimize(holder.data);
        FreeOutputRecord(holder.data);
    }
}

BENCHMARK_CAPTURE(BM_Load, worst_case, WorstCase)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, realistic, Realistic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rating, worst_case, WorstCase)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Rating, realistic, Realistic)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
