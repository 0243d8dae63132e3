// Several threads create contexts, scan and free them while another thread
// reloads the configuration again and again with changing lists. No scan may
// see a half-filled list or a deleted snapshot; at the end nothing is left.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EngineFixture.h"
#include "EngineLoader.h"

namespace {

using Stress = EngineFixture;

constexpr int kScanners = 4;
constexpr int kRoundsPerScanner = 150;
constexpr int kReloads = 60;
constexpr int kEntries = 40;

// List generation g blocks site0..site39 of generation g; the whitelist passes
// "safe" sites of the same generation. A consistent list pair never blocks a
// safe site, and always blocks the blocked ones of its generation.
std::vector<std::string> Blacklist(int generation)
{
    std::vector<std::string> entries;
    for (int i = 0; i < kEntries; ++i)
        entries.push_back("g" + std::to_string(generation) + "-site" + std::to_string(i) +
                          ".example/*");
    entries.push_back("*.blocked.example/*");
    return entries;
}

TEST_F(Stress, ScansDuringReloadsSeeWholeListsAndNothingIsLeft)
{
    host.SetBlacklist(Blacklist(0));
    host.SetWhitelist({"safe.blocked.example/*"});
    ASSERT_EQ(Init(), ZYPE_OK);

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> scans{0};

    std::thread reloader([&] {
        for (int g = 1; g <= kReloads && !stop; ++g) {
            host.SetBlacklist(Blacklist(g));
            if (engine.ReloadConfiguration() != ZYPE_OK)
                ++failures;
        }
    });

    std::vector<std::thread> scanners;
    for (int t = 0; t < kScanners; ++t) {
        scanners.emplace_back([&, t] {
            auto request = std::make_unique<ZypeUrlRequest>();
            for (int round = 0; round < kRoundsPerScanner; ++round) {
                ZypeContextParam param{static_cast<uint32_t>(t),
                                       static_cast<uint32_t>(round % 7 == 0), 0};
                ZypxContext ctx = engine.CreateContext(&param);
                if (ctx == ZYPX_INVALID_CONTEXT) {
                    ++failures;
                    continue;
                }
                for (const char *url :
                     {"x.blocked.example/a", "safe.blocked.example/a", "free.example/"}) {
                    std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
                    std::strcpy(request->szUrl, url);
                    ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0,
                                        request.get()};
                    ZypeScanOutput out{0, nullptr};
                    if (engine.Scan(ctx, &input, &out) != ZYPE_OK || out.data == nullptr) {
                        ++failures;
                        continue;
                    }
                    const uint32_t verdict =
                        static_cast<ZypeURLFilterOutput *>(out.data)->dwVerdict;
                    const uint32_t expected = std::strncmp(url, "x.", 2) == 0 ? 1u : 0u;
                    if (verdict != expected)
                        ++failures;
                    engine.FreeOutput(&out);
                    ++scans;
                }
                if (engine.FreeContext(ctx) != ZYPE_OK)
                    ++failures;
            }
        });
    }
    for (auto &s : scanners)
        s.join();
    stop = true;
    reloader.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(scans.load(), kScanners * kRoundsPerScanner * 3);
    EXPECT_TRUE(host.Notifications().empty());
    // Only the newest snapshot is left, unreferenced; exit deletes it.
    EXPECT_EQ(Snapshots().Count(), 1u);
    EXPECT_EQ(engine.Exit(), ZYPE_OK);
    initialized = false;
    EXPECT_EQ(Snapshots().Count(), 0u);
}

} // namespace

namespace {

// The same through a loaded copy of the library with its debug log on: every
// scanning thread writes lines through the one log object.
TEST(StressExports, ConcurrentScansWithTheLogOn)
{
    CEmbeddedHost host;
    host.SetBlacklist({"*.blocked.example/*"});
    CEngineLoader loader;
    const std::string logFolder = (loader.Folder() / "logs").string() + "/";
    loader.WriteFile("ZyProxy.ini",
                     "[InteractiveSession]\nEnable=1\nLevel=273\nLogFolder=" + logFolder +
                         "\n[ServiceSession]\nEnable=1\nLevel=273\nLogFolder=" + logFolder + "\n");
    std::string error;
    ASSERT_TRUE(loader.Load(&error)) << error;
    ASSERT_EQ(loader.Init(host.Param()), ZYPE_OK);

    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kScanners; ++t) {
        threads.emplace_back([&, t] {
            auto request = std::make_unique<ZypeUrlRequest>();
            for (int round = 0; round < 40; ++round) {
                ZypeContextParam param{static_cast<uint32_t>(t),
                                       static_cast<uint32_t>(round % 10 == 0), 0};
                ZypxContext ctx = loader.CreateContext(&param);
                if (ctx == ZYPX_INVALID_CONTEXT) {
                    ++failures;
                    continue;
                }
                std::memset(request.get(), 0, sizeof(ZypeUrlRequest));
                std::strcpy(request->szUrl, round % 2 ? "a.blocked.example/x" : "free.example/");
                ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof(ZypeUrlRequest), 0, request.get()};
                ZypeScanOutput out{0, nullptr};
                if (loader.Scan(ctx, &input, &out) != ZYPE_OK ||
                    static_cast<ZypeURLFilterOutput *>(out.data)->dwVerdict !=
                        static_cast<uint32_t>(round % 2))
                    ++failures;
                loader.FreeOutput(ctx, &out);
                loader.FreeContext(ctx);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(loader.Exit(), ZYPE_OK);
}

} // namespace
