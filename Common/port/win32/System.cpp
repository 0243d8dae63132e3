// Process, version, session and time services.
#include "ZyPort/System.h"

#include <windows.h>

#include <mmsystem.h>

#include "common/Internal.h"

namespace ZyPort {

namespace {

using Internal::SetError;

// The size of the largest security identifier (SECURITY_MAX_SID_SIZE).
constexpr DWORD kSidBufferSize = 68;

using ProcessIdToSessionIdFn = BOOL(WINAPI *)(DWORD, DWORD *);
using CreateWellKnownSidFn = BOOL(WINAPI *)(WELL_KNOWN_SID_TYPE, PSID, PSID, DWORD *);
using CheckTokenMembershipFn = BOOL(WINAPI *)(HANDLE, PSID, BOOL *);

// Entry points of a system library, bound by name at run time.
template <typename Fn>
Fn BindEntryPoint(HMODULE module, const char *name)
{
    if (module == nullptr) {
        return nullptr;
    }
    // Cast through a generic function pointer (the documented idiom).
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Frees a library loaded for one call on every exit.
class ScopedLibrary {
public:
    explicit ScopedLibrary(const char *name) : m_module(LoadLibraryA(name)) {}
    ~ScopedLibrary()
    {
        if (m_module != nullptr) {
            FreeLibrary(m_module);
        }
    }
    ScopedLibrary(const ScopedLibrary &) = delete;
    ScopedLibrary &operator=(const ScopedLibrary &) = delete;
    HMODULE Get() const { return m_module; }

private:
    HMODULE m_module;
};

} // namespace

bool GetVersionInfo(VersionInfo &out, uint32_t *error, bool extended)
{
    out = VersionInfo{};
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = extended ? sizeof(OSVERSIONINFOEXA) : sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA *>(&info))) {
        SetError(error, GetLastError());
        return false;
    }
    out.dwMajorVersion = info.dwMajorVersion;
    out.dwMinorVersion = info.dwMinorVersion;
    out.dwBuildNumber = info.dwBuildNumber;
    out.dwPlatformId = info.dwPlatformId;
    if (extended) {
        out.wServicePackMajor = info.wServicePackMajor;
        out.wServicePackMinor = info.wServicePackMinor;
        out.wProductType = info.wProductType;
    }
    SetError(error, kErrSuccess);
    return true;
}

bool IsNative64BitSystem()
{
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
    case PROCESSOR_ARCHITECTURE_IA64:
    case 12: // PROCESSOR_ARCHITECTURE_ARM64
        return true;
    default:
        break;
    }
    // A 32-bit process on a 64-bit system sees the emulated architecture.
    BOOL isWow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &isWow64) && isWow64;
}

uint32_t GetProcessId() { return GetCurrentProcessId(); }

uint32_t GetThreadId() { return GetCurrentThreadId(); }

// The thread id: read from the thread environment block, never 0 or 1.
uintptr_t ThreadKey() { return static_cast<uintptr_t>(GetCurrentThreadId()); }

void OnForkChild(void (*)()) {}

bool IsThreadRunning(uint32_t threadId)
{
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId);
    if (thread == nullptr) {
        return GetLastError() != ERROR_INVALID_PARAMETER; // no thread has that id
    }
    const DWORD waited = WaitForSingleObject(thread, 0);
    CloseHandle(thread);
    return waited != WAIT_OBJECT_0;
}

bool GetProcessSessionId(uint32_t &sessionId, uint32_t *error)
{
    const auto processIdToSessionId = BindEntryPoint<ProcessIdToSessionIdFn>(
        GetModuleHandleA("kernel32.dll"), "ProcessIdToSessionId");
    if (processIdToSessionId == nullptr) {
        SetError(error, kErrInvalidHandle);
        return false;
    }
    DWORD session = 0;
    if (!processIdToSessionId(GetCurrentProcessId(), &session)) {
        SetError(error, GetLastError());
        return false;
    }
    sessionId = session;
    SetError(error, kErrSuccess);
    return true;
}

bool CheckWellKnownGroupMembership(uint32_t wellKnownGroup, bool &member, uint32_t *error)
{
    member = false;
    VersionInfo version{};
    uint32_t status = kErrSuccess;
    if (!GetVersionInfo(version, &status, true)) {
        SetError(error, status);
        return false;
    }
    if (version.dwPlatformId != kPlatformNt || version.dwMajorVersion < 5) {
        SetError(error, kErrNotSupported);
        return false;
    }
    ScopedLibrary advapi("advapi32.dll");
    const auto createWellKnownSid =
        BindEntryPoint<CreateWellKnownSidFn>(advapi.Get(), "CreateWellKnownSid");
    const auto checkTokenMembership =
        BindEntryPoint<CheckTokenMembershipFn>(advapi.Get(), "CheckTokenMembership");
    if (createWellKnownSid == nullptr || checkTokenMembership == nullptr) {
        SetError(error, kErrInvalidHandle);
        return false;
    }
    alignas(8) unsigned char sid[kSidBufferSize] = {};
    DWORD sidSize = sizeof sid;
    if (!createWellKnownSid(static_cast<WELL_KNOWN_SID_TYPE>(wellKnownGroup), nullptr, sid,
                            &sidSize)) {
        SetError(error, GetLastError());
        return false;
    }
    BOOL isMember = FALSE;
    if (!checkTokenMembership(nullptr, sid, &isMember)) {
        SetError(error, GetLastError());
        return false;
    }
    member = isMember != FALSE;
    SetError(error, kErrSuccess);
    return true;
}

void GetLocalTimeNow(SystemTime &out)
{
    static_assert(sizeof(SYSTEMTIME) == sizeof(SystemTime), "SYSTEMTIME layout");
    SYSTEMTIME now{};
    GetLocalTime(&now);
    out.wYear = now.wYear;
    out.wMonth = now.wMonth;
    out.wDayOfWeek = now.wDayOfWeek;
    out.wDay = now.wDay;
    out.wHour = now.wHour;
    out.wMinute = now.wMinute;
    out.wSecond = now.wSecond;
    out.wMilliseconds = now.wMilliseconds;
}

uint32_t TickCountMs() { return timeGetTime(); }

uint64_t CoarseSecond() { return GetTickCount64() / 1000; }

uint64_t ThreadCpuTimeNs()
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
        return 0;
    }
    const auto ticks = [](const FILETIME &t) {
        return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) * 100u; // 100-ns units
}

void EndProcess(uint32_t status) { ExitProcess(status); }

uint32_t GetLastSystemError() { return GetLastError(); }

void SetLastSystemError(uint32_t error) { SetLastError(error); }

} // namespace ZyPort
