// Process, version, session and time services.
//
// The system presents itself as a current NT-platform system (version 10.0,
// workstation, no service pack), so every "NT 5 or later" and "NT 6 or later"
// test holds. A process without a controlling terminal (a daemon) counts as the
// service session 0.
#include "ZyPort/System.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ErrnoMap.h"
#include "common/Internal.h"

namespace ZyPort {

namespace {

thread_local uint32_t t_lastError = kErrSuccess;

using Internal::SetError;

constexpr uint32_t kWellKnownLocalSystem = 22;

bool HasControllingTerminal()
{
    const int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

} // namespace

bool GetVersionInfo(VersionInfo &out, uint32_t *error, bool extended)
{
    out = VersionInfo{};
    out.dwMajorVersion = 10;
    out.dwMinorVersion = 0;
    out.dwBuildNumber = 0;
    out.dwPlatformId = kPlatformNt;
    // The basic record has no product type.
    out.wProductType = extended ? kProductWorkstation : 0;
    SetError(error, kErrSuccess);
    return true;
}

bool IsNative64BitSystem()
{
    if (sizeof(void *) == 8) {
        return true;
    }
    utsname name{};
    return uname(&name) == 0 && std::strstr(name.machine, "64") != nullptr;
}

uint32_t GetProcessId() { return static_cast<uint32_t>(getpid()); }

uint32_t GetThreadId() { return static_cast<uint32_t>(gettid()); }

uintptr_t ThreadKey() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }

void OnForkChild(void (*callback)()) { pthread_atfork(nullptr, nullptr, callback); }

bool IsThreadRunning(uint32_t threadId)
{
    // Signal 0 only asks whether the thread is there.
    return syscall(SYS_tgkill, getpid(), static_cast<pid_t>(threadId), 0) == 0 || errno != ESRCH;
}

bool GetProcessSessionId(uint32_t &sessionId, uint32_t *error)
{
    if (!HasControllingTerminal()) {
        sessionId = 0;
    } else {
        const pid_t session = getsid(0);
        if (session < 0) {
            SetError(error, Posix::LastErrnoError());
            return false;
        }
        // A process with a terminal is never in the service session.
        sessionId = session > 0 ? static_cast<uint32_t>(session) : 1u;
    }
    SetError(error, kErrSuccess);
    return true;
}

bool CheckWellKnownGroupMembership(uint32_t wellKnownGroup, bool &member, uint32_t *error)
{
    member = false;
    if (wellKnownGroup != kWellKnownLocalSystem) {
        SetError(error, kErrNotSupported);
        return false;
    }
    member = geteuid() == 0;
    SetError(error, kErrSuccess);
    return true;
}

namespace {

// localtime_r holds the C library's time zone lock, which a child after fork
// never gets back when another thread held it at the fork: a fork waits until
// no call of this module is in it, so the child can ask the time (not in a
// handler of the child, which may run before the lock is left).
pthread_mutex_t g_localTimeLock = PTHREAD_MUTEX_INITIALIZER;
void HoldLocalTime() { pthread_mutex_lock(&g_localTimeLock); }
void ReleaseLocalTime() { pthread_mutex_unlock(&g_localTimeLock); }

} // namespace

void GetLocalTimeNow(SystemTime &out)
{
    static const bool watching =
        (pthread_atfork(&HoldLocalTime, &ReleaseLocalTime, &ReleaseLocalTime), true);
    (void)watching;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    tm local{};
    HoldLocalTime();
    localtime_r(&seconds, &local);
    ReleaseLocalTime();
    out.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    out.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    out.wDay = static_cast<uint16_t>(local.tm_mday);
    out.wHour = static_cast<uint16_t>(local.tm_hour);
    out.wMinute = static_cast<uint16_t>(local.tm_min);
    out.wSecond = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    out.wMilliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

uint32_t TickCountMs()
{
    // The system tick's clock, as the Windows millisecond clocks are: a few
    // nanoseconds a reading (against some twenty for the precise clock), and the
    // engine and its log read it several times per scan.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

uint64_t CoarseSecond() { return static_cast<uint64_t>(time(nullptr)); }

uint64_t ThreadCpuTimeNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void EndProcess(uint32_t status) { std::exit(static_cast<int>(status)); }

uint32_t GetLastSystemError() { return t_lastError; }

void SetLastSystemError(uint32_t error) { t_lastError = error; }

} // namespace ZyPort
