// Recursive lock (a critical section), an auto-reset event and the process-wide barrier.
#include "ZyPort/Sync.h"

#include <windows.h>

#include <new>

namespace ZyPort {

namespace {

CRITICAL_SECTION *AsCriticalSection(unsigned char *storage)
{
    return reinterpret_cast<CRITICAL_SECTION *>(storage);
}

} // namespace

RecursiveLock::RecursiveLock()
{
    static_assert(sizeof(CRITICAL_SECTION) <= sizeof(m_storage), "lock storage too small");
    static_assert(alignof(CRITICAL_SECTION) <= 16, "lock storage misaligned");
    InitializeCriticalSection(new (m_storage) CRITICAL_SECTION);
}

RecursiveLock::~RecursiveLock() { DeleteCriticalSection(AsCriticalSection(m_storage)); }

void RecursiveLock::Enter() { EnterCriticalSection(AsCriticalSection(m_storage)); }

bool RecursiveLock::TryEnter()
{
    return TryEnterCriticalSection(AsCriticalSection(m_storage)) != 0;
}

void RecursiveLock::Leave() { LeaveCriticalSection(AsCriticalSection(m_storage)); }

// Windows does not fork: nothing held by a thread that is not there.
bool RecursiveLock::RenewInChild() { return true; }

Event::Event() : m_impl(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

Event::~Event()
{
    if (m_impl != nullptr) {
        CloseHandle(m_impl);
    }
}

bool Event::IsValid() const { return m_impl != nullptr; }

void Event::Set()
{
    if (m_impl != nullptr) {
        SetEvent(m_impl);
    }
}

Event::WaitResult Event::Wait(uint32_t milliseconds)
{
    static_assert(kInfinite == INFINITE, "INFINITE");
    if (m_impl == nullptr) {
        return WaitResult::Failed;
    }
    switch (WaitForSingleObject(m_impl, milliseconds)) {
    case WAIT_OBJECT_0:
        return WaitResult::Signaled;
    case WAIT_TIMEOUT:
        return WaitResult::Timeout;
    default:
        return WaitResult::Failed;
    }
}

void SleepMs(uint32_t milliseconds) { Sleep(milliseconds); }

// Wine (8.0 at least) keeps FlushProcessWriteBuffers as a stub that orders
// nothing (a store-buffering test sees the reordering there); its ntdll says
// what it is by an export of its own.
bool PrepareProcessBarrier()
{
    static const bool offered = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") == nullptr;
    }();
    return offered;
}

bool ProcessBarrier()
{
    if (!PrepareProcessBarrier()) {
        return false;
    }
    FlushProcessWriteBuffers();
    return true;
}

} // namespace ZyPort
