// Version, process, session, time and last-error services.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "ZyPort/Sync.h"
#include "ZyPort/System.h"

namespace {

TEST(System, VersionIsAnNtSystemOfVersionSixOrLater)
{
    ZyPort::VersionInfo extended{};
    uint32_t error = 1;
    ASSERT_TRUE(ZyPort::GetVersionInfo(extended, &error));
    EXPECT_EQ(error, ZyPort::kErrSuccess);
    EXPECT_EQ(extended.dwPlatformId, ZyPort::kPlatformNt);
    EXPECT_GE(extended.dwMajorVersion, 6u);
    EXPECT_GE(extended.wProductType, ZyPort::kProductWorkstation);
    EXPECT_LE(extended.wProductType, ZyPort::kProductServer);

    ZyPort::VersionInfo basic{};
    // The last argument set to false asks for the basic form: it gives the same platform and
    // version numbers as the extended one, but the product type stays 0.
    ASSERT_TRUE(ZyPort::GetVersionInfo(basic, &error, false));
    EXPECT_EQ(basic.dwPlatformId, extended.dwPlatformId);
    EXPECT_EQ(basic.dwMajorVersion, extended.dwMajorVersion);
    EXPECT_EQ(basic.dwMinorVersion, extended.dwMinorVersion);
    EXPECT_EQ(basic.wProductType, 0);
}

TEST(System, ProcessAndThreadIds)
{
    EXPECT_NE(ZyPort::GetProcessId(), 0u);
    uint32_t otherThread = 0;
    // The join ends the thread before otherThread is read, so the plain variable needs no atomic.
    std::thread([&] { otherThread = ZyPort::GetThreadId(); }).join();
    EXPECT_NE(otherThread, 0u);
    EXPECT_NE(otherThread, ZyPort::GetThreadId());
}

// A thread is running until it ended; the system may take a moment after the
// join to retire its id.
TEST(System, ThreadRunsUntilItEnds)
{
    EXPECT_TRUE(ZyPort::IsThreadRunning(ZyPort::GetThreadId()));
    // 0 stands for "not stored yet" in the loop below, which works because a thread id is never
    // expected to be 0.
    std::atomic<uint32_t> id{0};
    ZyPort::Event release;
    std::thread waiting([&] {
        id = ZyPort::GetThreadId();
        // Holds the thread alive until release is set, so that the check in between is sure to
        // meet a running thread.
        release.Wait(ZyPort::Event::kInfinite);
    });
    while (id.load() == 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(ZyPort::IsThreadRunning(id.load()));
    release.Set();
    waiting.join();
    bool running = true;
    // Stops at the first "not running" answer and gives up after 200 tries, about two seconds with
    // 10 ms between them.
    for (int i = 0; i < 200 && running; ++i) {
        running = ZyPort::IsThreadRunning(id.load());
        if (running) {
            ZyPort::SleepMs(10);
        }
    }
    EXPECT_FALSE(running);
}

// What a thread takes by its id in a parent is taken again in a child: the
// callback runs there, and not in the parent.
int g_forkChildCalls = 0;

void CountForkChild() { ++g_forkChildCalls; }

TEST(System, ForkChildCallbackRunsInTheChildOnly)
{
    ZyPort::OnForkChild(CountForkChild);
#ifdef _WIN32
    // Registering the callback must not run it.
    EXPECT_EQ(g_forkChildCalls, 0);
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports through its exit status, 0 when the callback ran exactly once. _exit
        // ends it at once, so it neither goes on with the remaining tests nor flushes output
        // buffers copied from the parent.
        _exit(g_forkChildCalls == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child counted in its own copy of the memory, so this variable shows only calls made in
    // the parent.
    EXPECT_EQ(g_forkChildCalls, 0);
#endif
}

TEST(System, SessionAndLocalSystemQueriesAnswer)
{
    // Starts with all bits set and not with 0, because 0 is a session number that can really
    // occur.
    uint32_t session = 0xFFFFFFFFu;
    uint32_t error = 1;
    EXPECT_TRUE(ZyPort::GetProcessSessionId(session, &error));
    EXPECT_EQ(error, ZyPort::kErrSuccess);
    EXPECT_NE(session, 0xFFFFFFFFu);

    bool member = true;
    // Only the success of the query is checked here; the answer in member is left open.
    EXPECT_TRUE(ZyPort::CheckWellKnownGroupMembership(22, member, &error));
    EXPECT_EQ(error, ZyPort::kErrSuccess);

    // Not a group number at all.
    EXPECT_FALSE(ZyPort::CheckWellKnownGroupMembership(100000, member, &error));
    EXPECT_NE(error, ZyPort::kErrSuccess);
    // After a failed query member reads false, so a caller that looks only at it sees no
    // membership.
    EXPECT_FALSE(member);
}

TEST(System, LocalTimeFieldsAreInRange)
{
    ZyPort::SystemTime now{};
    ZyPort::GetLocalTimeNow(now);
    EXPECT_GE(now.wYear, 2020);
    EXPECT_GE(now.wMonth, 1);
    EXPECT_LE(now.wMonth, 12);
    EXPECT_LE(now.wDayOfWeek, 6);
    EXPECT_GE(now.wDay, 1);
    EXPECT_LE(now.wDay, 31);
    EXPECT_LE(now.wHour, 23);
    EXPECT_LE(now.wMinute, 59);
    EXPECT_LE(now.wSecond, 59);
    EXPECT_LE(now.wMilliseconds, 999);
}

TEST(System, TickCountDoesNotGoBack)
{
    const uint32_t first = ZyPort::TickCountMs();
    ZyPort::SleepMs(5);
    // The counter has 32 bits and wraps after about 49.7 days. With first = 0xFFFFFFFE and second
    // = 3 the unsigned difference is still 5, while a plain second >= first would fail.
    const uint32_t second = ZyPort::TickCountMs();
    // Modulo 2^32: the difference is small and forward.
    EXPECT_LT(second - first, 0x80000000u);
}

TEST(System, LastErrorKeepsWhatWasSet)
{
    // Read at once: other system calls may overwrite it.
    ZyPort::SetLastSystemError(1234);
    const uint32_t first = ZyPort::GetLastSystemError();
    ZyPort::SetLastSystemError(0);
    const uint32_t second = ZyPort::GetLastSystemError();
    EXPECT_EQ(first, 1234u);
    EXPECT_EQ(second, 0u);
}

} // namespace
