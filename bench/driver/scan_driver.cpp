// An outside driver of ZypeScan: loads the filter library from FOLDER as a
// host loads it (whatever lies beside it: the debug library and its INI file
// or not), with lists of 500 + 500 entries of the five shapes and rating off,
// and times scans of one URL on neither list in batches: one clock pair per
// batch, nothing else in the loop. Prints the median and the lowest time per
// scan over the batches. Not a Google Benchmark program, and it copies
// nothing: the caller lays the folder out (scripts/bench-scan-driver.sh).
//
//   scan_driver FOLDER [BATCHES [SCANS_PER_BATCH]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EmbeddedHost.h"
#include "EntryShapes.h"
#include "ZyPort/Module.h"
#include "ZyPort/System.h"
#include "ZypeExports.h"

namespace {

std::vector<std::string> Entries(const std::string &tag, size_t count)
{
    std::vector<std::string> entries;
    for (size_t i = 0; i < count; ++i)
        entries.push_back(ShapedEntry(i, tag + std::to_string(i)));
    return entries;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: scan_driver FOLDER [BATCHES [SCANS_PER_BATCH]]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int batches = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int perBatch = argc > 3 ? std::atoi(argv[3]) : 1000;
    const std::string library =
        folder + ZyPort::PathSeparator() + ZyPort::SharedLibraryFileName("ZypeUrlF");
    uint32_t code = 0;
    ZyPort::ModuleHandle module = ZyPort::LoadLibraryFile(library.c_str(), &code);
    ZypeExports exports;
    std::string error;
    if (module == nullptr || !exports.BindExports(module, &error)) {
        std::fprintf(stderr, "cannot load %s (%u) %s\n", library.c_str(), code, error.c_str());
        return 1;
    }
    CEmbeddedHost host;
    std::strcpy(host.Main().szExclusionExtensions, "jpg,gif,png,css,js");
    host.Main().dwEnableServerLookup = 0;
    host.AddCategory("UD", "User defined");
    host.AddGroup("01", "Blocked", "UD");
    host.SetWhitelist(Entries("w", 500));
    host.SetBlacklist(Entries("b", 500));
    if (exports.Init(host.Param()) != ZYPE_OK) {
        std::fprintf(stderr, "ZypeInit failed\n");
        return 1;
    }
    ZypeContextParam param{1, 0, 0};
    const ZypxContext ctx = exports.CreateContext(&param);
    auto request = std::make_unique<ZypeUrlRequest>();
    std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
    std::strcpy(request->szUrl, "http://www.news.example/2024/06/story.html?ref=home");
    ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0, request.get()};
    std::vector<double> perScan;
    perScan.reserve(static_cast<size_t>(batches));
    for (int b = 0; b < batches; ++b) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perBatch; ++i) {
            ZypeScanOutput out{0, nullptr};
            if (exports.Scan(ctx, &input, &out) != ZYPE_OK) {
                std::fprintf(stderr, "scan failed\n");
                return 1;
            }
            exports.FreeOutput(ctx, &out);
        }
        const auto stop = std::chrono::steady_clock::now();
        perScan.push_back(std::chrono::duration<double, std::nano>(stop - start).count() /
                          perBatch);
    }
    exports.FreeContext(ctx);
    exports.Exit();
    std::sort(perScan.begin(), perScan.end());
    std::printf("p50_ns=%.1f min_ns=%.1f\n", perScan[perScan.size() / 2], perScan.front());
    return 0;
}
