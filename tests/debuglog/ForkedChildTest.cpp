// A process whose threads log forks: in the child only the forking thread
// runs, so whatever gate slots the parent's other threads held at that moment
// (their own slots, the shared slots beyond the first 64 threads, a message
// half-way through its settings call) hold nobody there. The child closes the
// log and ends; the parent waits for it with a bound and kills a child that
// hangs, with the evidence in the output.
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LogFolder.h"
#include "ZyCommon/DebugLog.h"
#include "ZyCommon/ZyDbgLibrary.h"

namespace {

constexpr char kSource[] = "ForkedChildTest.cpp";
constexpr int kForks = 20;
// Far above what a closing takes; only a child that hangs meets it.
constexpr auto kBound = std::chrono::seconds(10);

// The stacks of a hung child, from gdb when the machine has it: where it
// waits is the evidence a hang needs.
std::string StacksOf(pid_t child)
{
    if (access("/usr/bin/gdb", X_OK) != 0)
        return "(no gdb here for its stacks)\n";
    const std::string command = "/usr/bin/gdb -p " + std::to_string(child) +
                                " -batch -nx -ex 'thread apply all bt' 2>&1 </dev/null";
    std::FILE *const gdb = popen(command.c_str(), "r");
    if (gdb == nullptr)
        return "(gdb did not start)\n";
    std::string stacks;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, gdb)) > 0;)
        stacks.append(buffer, got);
    const int status = pclose(gdb);
    return stacks + "(gdb status " + std::to_string(status) + ")\n";
}

// How the child ended: "exit 0", "signal 9 (killed after the bound)", ...
std::string WaitWithBound(pid_t child)
{
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0)
            return "waitpid failed";
        if (std::chrono::steady_clock::now() > deadline) {
            const std::string stacks = StacksOf(child);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return "hung: killed after " + std::to_string(kBound.count()) +
                   " s (its message and Uninitialize never ended); its stacks:\n" + stacks;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    return "signal " + std::to_string(WTERMSIG(status));
}

// Threads: 2 own a slot each; 80 fill the 64 owned slots and share the rest.
class ForkedChildTest : public ::testing::TestWithParam<int> {
protected:
    CLogFolder m_folder;
    ZyCommon::DebugLog m_log;
};

INSTANTIATE_TEST_SUITE_P(Threads, ForkedChildTest, ::testing::Values(2, 80));

TEST_P(ForkedChildTest, TheChildClosesTheLogWhateverTheParentsThreadsHeld)
{
    ASSERT_EQ(m_folder.Error(), "");
    m_folder.WriteIni(m_folder.BothSections(16));
    ASSERT_TRUE(m_log.Initialize("ZypeURLf", m_folder.MakeKey(), 0));
    const int threadCount = GetParam();
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                // Mostly filtered (the gate only), now and then written.
                m_log.Trace(kSource, 1, i % 1024 == 0 ? 16 : 1, "thread %d line %d", t, i);
                if (i == 0)
                    started.fetch_add(1);
            }
        });
    }
    while (started.load() < threadCount)
        std::this_thread::yield();
    std::vector<std::string> failures;
    for (int round = 0; round < kForks; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0) << "fork failed";
        if (child == 0) {
            m_log.Trace(kSource, 2, 16, "child of round %d", round);
            m_log.Uninitialize();
            _exit(0);
        }
        const std::string ended = WaitWithBound(child);
        if (ended != "exit 0") {
            failures.push_back("fork " + std::to_string(round) + " (child " +
                               std::to_string(child) + "): " + ended);
            break; // one hang is evidence enough
        }
    }
    stop.store(true);
    for (std::thread &thread : threads)
        thread.join();
    m_log.Uninitialize();
    std::string evidence;
    for (const std::string &failure : failures)
        evidence += failure + "\n";
    EXPECT_TRUE(failures.empty()) << "children of " << kForks << " forks with " << threadCount
                                  << " logging threads in the parent:\n"
                                  << evidence << "log folder: " << m_folder.Path().string();
}

// The library alone, one of whose threads changes a log's settings without
// pause while the process forks: in the child the change holds nobody, at
// whatever point of it the fork came.
TEST(ForkedChildLibraryTest, TheChildIsNotHeldByAChangeOfSettingsHalfWay)
{
    const char *binDir = std::getenv("ZYPE_BIN_DIR");
    ASSERT_NE(binDir, nullptr);
    ZyCommon::Library::ZyDbg library;
    const std::filesystem::path dll = std::filesystem::path(binDir) / "ZyQelDbg.dll";
    ASSERT_TRUE(library.Load(dll.string().c_str(), false, nullptr));
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zydebugfork_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    DebugConfigW config{};
    config.bEnable = 1;
    config.dwLevel = 16;
    const std::u16string logger = u"ZypeURLf", file = u"Fork", extension = u"log";
    const std::string folderText = folder.string();
    const std::u16string wideFolder(folderText.begin(), folderText.end());
    std::memcpy(config.wszLoggerName, logger.c_str(), (logger.size() + 1) * 2);
    std::memcpy(config.wszLogFolder, wideFolder.c_str(), (wideFolder.size() + 1) * 2);
    std::memcpy(config.wszLogFile, file.c_str(), (file.size() + 1) * 2);
    std::memcpy(config.wszLogExtension, extension.c_str(), (extension.size() + 1) * 2);
    uint64_t handle = 0;
    ASSERT_EQ(library.m_pfnInitialize(&handle, &config), 0);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        DebugConfig change{};
        for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            change.bEnable = 1;
            change.dwLevel = i;
            library.m_pfnSetDebugConfig(handle, &change);
        }
    });
    std::string failure;
    for (int round = 0; round < 100 && failure.empty(); ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0) << "fork failed";
        if (child == 0) {
            DebugConfig record{};
            const bool asked = library.m_pfnGetDebugConfig(handle, &record) == 0;
            const bool closed = library.m_pfnUninitialize(handle) == 0;
            _exit(asked && closed ? 0 : 1);
        }
        const std::string ended = WaitWithBound(child);
        if (ended != "exit 0")
            failure = "fork " + std::to_string(round) + " (child " + std::to_string(child) +
                      "): " + ended;
    }
    stop.store(true);
    changer.join();
    EXPECT_EQ(library.m_pfnUninitialize(handle), 0);
    library.Unload(nullptr);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(failure, "") << "log folder: " << folder.string();
}

} // namespace
#endif
