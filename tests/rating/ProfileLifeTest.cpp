// The rating engine's profiles (its control file's settings) across many
// rewrites of the file: an old one goes when nothing uses it any more, and a
// real IP text handed out in a record stays readable all the same.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Engine.h"
#include "EngineLoader.h"
#include "Profile.h"

namespace {

TEST(ProfileLife, OldProfilesGoWhileTheTextsTheyHandedOutStay)
{
    CTempFolder folder("zyprofiles");
    const std::string control = (folder.Path() / "control.ini").string();
    const auto write = [&](int round) {
        std::ofstream(control, std::ios::binary | std::ios::trunc)
            << "[Host casino.example]\nCategories = 4A\nRealIP = 192.0.2." << round % 3 << "\n";
    };
    write(0);
    ASSERT_EQ(Zidarir::InitEngine("initEngEx", control.c_str(), ""), 1);
    ASSERT_EQ(Zidarir::AllocEnv(), 1);
    ZY_UF_RATING_RESULT first{};
    ASSERT_EQ(Zidarir::RateUrl("http://casino.example/", &first), 1);
    ASSERT_NE(first.pcszRealIP, nullptr);
    const size_t before = Zidarir::LiveProfiles();
    for (int round = 1; round <= 300; ++round) {
        write(round);
        ASSERT_EQ(Zidarir::PurgeCache(), 1); // rereads the control file
        ZY_UF_RATING_RESULT result{};
        ASSERT_EQ(Zidarir::RateUrl("http://casino.example/", &result), 1);
        ASSERT_NE(result.pcszRealIP, nullptr);
        EXPECT_EQ(std::string(result.pcszRealIP), "192.0.2." + std::to_string(round % 3));
    }
    // One profile in force, whatever came before it.
    EXPECT_EQ(Zidarir::LiveProfiles(), before);
    EXPECT_STREQ(first.pcszRealIP, "192.0.2.0");
    EXPECT_EQ(Zidarir::FreeEnv(), 1);
    EXPECT_EQ(Zidarir::UninitEngine("uninitEngEx"), 1);
}

TEST(ProfileLife, RatingsInFlightKeepTheProfileTheyBegan)
{
    CTempFolder folder("zyprofiles");
    const std::string control = (folder.Path() / "control.ini").string();
    const auto write = [&](int round) {
        std::ofstream(control, std::ios::binary | std::ios::trunc)
            << "[Host casino.example]\nCategories = " << (round % 2 != 0 ? "27" : "4A")
            << "\nRealIP = 192.0.2." << round % 2 << "\n";
    };
    write(0);
    ASSERT_EQ(Zidarir::InitEngine("initEngEx", control.c_str(), ""), 1);
    ASSERT_EQ(Zidarir::AllocEnv(), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0}, rated{0};
    std::vector<std::thread> raters;
    for (int t = 0; t < 4; ++t)
        raters.emplace_back([&] {
            while (!stop.load()) {
                ZY_UF_RATING_RESULT result{};
                if (Zidarir::RateUrl("http://casino.example/", &result) != 1 ||
                    result.pcszRealIP == nullptr) {
                    ++wrong;
                    continue;
                }
                // Whole from one profile or the other.
                const std::string ip = result.pcszRealIP;
                const bool a = result.ai8Categories[0] == 0x4A && ip == "192.0.2.0";
                const bool b = result.ai8Categories[0] == 0x27 && ip == "192.0.2.1";
                ++(a || b ? rated : wrong);
            }
        });
    for (int round = 1; round <= 200; ++round) {
        write(round);
        EXPECT_EQ(Zidarir::PurgeCache(), 1);
        std::this_thread::yield();
    }
    stop = true;
    for (auto &t : raters)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(rated.load(), 0);
    EXPECT_EQ(Zidarir::FreeEnv(), 1);
    EXPECT_EQ(Zidarir::UninitEngine("uninitEngEx"), 1);
}

} // namespace
