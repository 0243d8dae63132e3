// Process, version, session and time services.
#pragma once

#include <cstdint>

#include "ZyPort/Types.h"

namespace ZyPort {

// Basic and extended version records, as the Windows version queries give them.
// POSIX reports an NT-platform workstation, version 10.0, build 0, no service pack.
inline constexpr uint32_t kPlatformWin9x = 1;
inline constexpr uint32_t kPlatformNt = 2;
inline constexpr uint8_t kProductWorkstation = 1;
inline constexpr uint8_t kProductDomainController = 2;
inline constexpr uint8_t kProductServer = 3;
struct VersionInfo {
    uint32_t dwMajorVersion;
    uint32_t dwMinorVersion;
    uint32_t dwBuildNumber;
    uint32_t dwPlatformId; // 1 = 9x family, 2 = NT
    uint16_t wServicePackMajor;
    uint16_t wServicePackMinor;
    uint8_t wProductType; // 1 workstation, 2 domain controller, 3 server
};
// extended = false: the basic record only (service pack and product type stay 0);
// true: the extended record.
bool GetVersionInfo(VersionInfo &out, uint32_t *error, bool extended = true);
// Whether the machine runs a 64-bit operating system (also for a 32-bit process).
bool IsNative64BitSystem();

uint32_t GetProcessId();
uint32_t GetThreadId();
// A value that tells the calling thread from every other thread running now,
// read without a system call (POSIX: the thread pointer; Windows: the thread
// id); a thread started after another one ended may get the ended one's.
// Never 0 or 1.
uintptr_t ThreadKey();
// Whether a thread of this process with that id may still run: false only
// when none has it any more (an id the system gave again counts as running).
bool IsThreadRunning(uint32_t threadId);
// Runs callback in the child process after each fork, on the thread that
// forked (POSIX: pthread_atfork; nothing on Windows, which does not fork).
// The module that asks keeps the callback for as long as it is loaded.
void OnForkChild(void (*callback)());

// Session id of the current process; 0 is the service session. On POSIX a process
// without a controlling terminal is in session 0, otherwise its id is getsid(0).
bool GetProcessSessionId(uint32_t &sessionId, uint32_t *error);
// Whether the current thread's token belongs to the well-known group
// (22 = the local system account; POSIX: euid 0, other groups fail with 50).
bool CheckWellKnownGroupMembership(uint32_t wellKnownGroup, bool &member, uint32_t *error);

void GetLocalTimeNow(SystemTime &out);
// Millisecond clock since an arbitrary start (monotonic), modulo 2^32, at the
// resolution of the system tick (Windows: timeGetTime; POSIX: the coarse
// monotonic clock, a few milliseconds).
uint32_t TickCountMs();
// A count of seconds that the system keeps without a call into the kernel
// (POSIX: the wall clock's seconds, read from the vDSO; Windows: the tick
// count's), for work due about once a second: it changes once a second, and
// may jump when the clock is set.
uint64_t CoarseSecond();
// CPU time the calling thread has used, in nanoseconds (POSIX: the thread's
// CPU clock; Windows: GetThreadTimes, kernel plus user time, at the resolution
// the system keeps it).
uint64_t ThreadCpuTimeNs();

// Ends the process with the status as the system's own call does (Windows:
// ExitProcess, which stops the other threads before the modules are told;
// POSIX: exit).
[[noreturn]] void EndProcess(uint32_t status);

// The thread's last system error (GetLastError/SetLastError).
uint32_t GetLastSystemError();
void SetLastSystemError(uint32_t error);

} // namespace ZyPort
