// The process-wide debug log: filters messages by level, lays out each line and
// hands it to the debug library.
#include "ZyCommon/DebugLog.h"

#include <atomic>
#include <exception>
#include <new>
#include <thread>

#include "ZyCommon/DebugLogLine.h"
#include "ZyCommon/DebugLogSettings.h"
#include "ZyCommon/Exception.h"
#include "ZyCommon/Synchronize.h"
#include "ZyCommon/ZyComn_Storage.h"
#include "ZyCommon/ZyDbgLibrary.h"
#include "ZyPort/Compiler.h"
#include "ZyPort/Module.h"
#include "ZyPort/Sync.h"
#include "ZyPort/System.h"
#include "ZyPort/Text.h"

namespace ZyCommon {

namespace {

constexpr size_t kOwnedSlots = 64;
constexpr size_t kSharedSlots = 16;
// Logs of this module that a forked child sets right (more are rare: one per
// module is the rule).
constexpr size_t kKnownLogs = 256;

} // namespace

struct DebugLog::Impl {
    // What a message meets at the gate.
    enum class Gate { NotReady, Off, Filtered, Open };

    // A message between the initialised test and the end of its settings call
    // holds one slot, and the settings record of the slot is its own while it
    // does. Up to 64 threads at a time own a slot each for as long as they
    // run (in every log: the index is the thread's), so no two threads write
    // the same cache line; such a thread marks its slot with a plain store,
    // which the process-wide barrier of Uninitialize orders against the
    // closing of the log, where the system offers that barrier. Threads
    // beyond them take one of the shared slots with a locked
    // compare-and-swap, trying the next one when it is taken.
    struct alignas(64) GateSlot {
        std::atomic<uint32_t> dwBusy{0};
        // Kept from message to message: the library changes what changed.
        DebugConfig record{};
    };

    // Holds a gate slot for the time of a settings call.
    class SlotGuard {
    public:
        explicit SlotGuard(Impl &impl);
        ~SlotGuard() { m_slot.dwBusy.store(0, std::memory_order_release); }
        SlotGuard(const SlotGuard &) = delete;
        SlotGuard &operator=(const SlotGuard &) = delete;
        DebugConfig &Record() { return m_slot.record; }

    private:
        GateSlot &m_slot;
    };

    Gate Check(uint32_t level);
    Gate CheckOpen(uint32_t level);
    // The slot of the calling thread, marked busy.
    GateSlot &TakeSlot();
    static size_t FindSlot(uintptr_t key);
    static size_t ClaimSlot(uintptr_t key);
    static bool ReclaimSlot(size_t index, uintptr_t ended, uintptr_t key);
    // Marks the owned slot busy; false (and left) when it was just taken
    // from the key.
    bool MarkSlot(size_t index, uintptr_t key);
    GateSlot &TakeSlotElsewhere(uintptr_t key);
    bool Deliver(const ZyPort::SystemTime &time, const std::u16string &line);
    // Takes the call lock and delivers the line that build(time) lays out for
    // the time of the line; the message has passed the gate.
    template <typename Build>
    bool WriteOpen(Build build);
    // Passes the gate, then writes.
    template <typename Build>
    bool Write(uint32_t level, Build build);
    std::string Head(const ZyPort::SystemTime &time, uint32_t level) const;
    // The line of a Trace message, and the header line and hex rows of a
    // dump, for the time of the line.
    std::u16string TraceLine(const ZyPort::SystemTime &now, const char *sourcePath, uint32_t line,
                             uint32_t level, const char *format, va_list args) const;
    std::u16string DumpText(const ZyPort::SystemTime &now, const char *sourcePath, uint32_t line,
                            uint32_t level, const void *data, size_t size) const;
    // Waits until no message is in a settings call; the log is already closed
    // to new ones.
    void WaitForGate();
    // In a child process after fork, on the one thread there: the parent's
    // other threads do not exist, so no slot is busy, whatever they held. One
    // that was delivering a line held the call lock in the middle of a call
    // into the library, whose state is then not to be trusted: the log is
    // closed here without another call into it.
    void ForgetOtherThreads();

    // Every log of the module, for a forked child.
    static void ForgetOtherThreadsInChild();
    static std::atomic<Impl *> s_aLogs[kKnownLogs];
    // Leaves the logs that a child sets right (also for a log left open as
    // its object goes).
    void Unregister();

    Impl();
    ~Impl() { Unregister(); }
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;

    // Held by Initialize, Uninitialize and every delivery of a line.
    Synchronize::CriticalSection m_callLock;
    // Read without a lock by every message; written under the call lock (the
    // switch and the mask also by the gate, from what the library says, and
    // only when they change).
    std::atomic<bool> m_bInitialized{false};
    std::atomic<bool> m_bEnable{false};
    std::atomic<uint32_t> m_dwLevel{0};
    // Set once the system's process-wide barrier is known to be there; never
    // cleared (a message that reads it late takes the locked way).
    std::atomic<bool> m_bBarrier{false};
    GateSlot m_aSlots[kOwnedSlots + kSharedSlots];
    // Set under the call lock while no message is at the gate.
    std::string m_strLoggerName;
    Library::ZyDbg m_library;
    uint64_t m_ui64Handle = 0;
    // Set in a child whose parent forked in the middle of a line (above).
    bool m_bAbandoned = false;
};

namespace {

// The owners of the owned slots in every log of this module, by the key of
// their thread (ZyPort::ThreadKey; 0: free), and the id of the thread that
// claimed each. A message finds its thread's slot at the place its key
// hashes to, with no thread-local lookup; a slot elsewhere (that place was
// taken) is remembered in t_slot. A thread keeps its slot while it runs. A
// thread started after another ended may get the ended one's key, and with
// it the slot: no two threads running have the same key. The slot of a
// thread that ended goes to the next thread that finds none free (below).
std::atomic<uintptr_t> g_aSlotKeys[kOwnedSlots];
std::atomic<uint32_t> g_aSlotThreads[kOwnedSlots];
// Marks a slot being taken from an ended thread's key.
constexpr uintptr_t kReclaiming = 1;
// The gate slot of the calling thread plus one, when it is not at its home.
thread_local uint32_t t_slot = 0;
// Held while a slot is taken from an ended thread and while a log leaves the
// registry, so that the logs looked at stay.
std::atomic_flag g_registryLock = ATOMIC_FLAG_INIT;

class RegistryLock {
public:
    RegistryLock()
    {
        while (g_registryLock.test_and_set(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
    }
    ~RegistryLock() { g_registryLock.clear(std::memory_order_release); }
    RegistryLock(const RegistryLock &) = delete;
    RegistryLock &operator=(const RegistryLock &) = delete;
};

ZY_ALWAYS_INLINE size_t HomeSlot(uintptr_t key)
{
    static_assert(kOwnedSlots == 64, "six bits of the key's hash");
    return static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 58);
}

// In a child process only the thread that forked runs: the parent's other
// threads own nothing there, and the forking thread keeps its slot (its key
// is the same) under its new id.
void AdoptSlotsInChild()
{
    const uintptr_t self = ZyPort::ThreadKey();
    for (size_t i = 0; i < kOwnedSlots; ++i) {
        if (g_aSlotKeys[i].load(std::memory_order_relaxed) == self) {
            g_aSlotThreads[i].store(ZyPort::GetThreadId(), std::memory_order_relaxed);
        } else {
            g_aSlotKeys[i].store(0, std::memory_order_relaxed);
            g_aSlotThreads[i].store(0, std::memory_order_relaxed);
        }
    }
    g_registryLock.clear(std::memory_order_relaxed);
}

} // namespace

// A slot whose thread ended may be in use still by a thread that got the
// ended one's key (it found the key at its home place and asks no more).
// The slot is marked first; after the process-wide barrier every message on
// it either marked its slot busy where this sees it (and this waits for the
// end of that message), or sees the mark when it checks the key again after
// marking its slot, and leaves it (TakeSlot).
bool DebugLog::Impl::ReclaimSlot(size_t index, uintptr_t ended, uintptr_t key)
{
    RegistryLock registry;
    if (!g_aSlotKeys[index].compare_exchange_strong(ended, kReclaiming)) {
        return false;
    }
    // Where there is no barrier every slot is marked with a sequentially
    // consistent exchange, which orders itself against the exchange above.
    if (ZyPort::PrepareProcessBarrier() && !ZyPort::ProcessBarrier()) {
        g_aSlotKeys[index].store(ended);
        return false;
    }
    for (std::atomic<Impl *> &log : s_aLogs) {
        if (Impl *const impl = log.load()) {
            while (impl->m_aSlots[index].dwBusy.load() != 0) {
                std::this_thread::yield();
            }
        }
    }
    g_aSlotThreads[index].store(ZyPort::GetThreadId(), std::memory_order_relaxed);
    g_aSlotKeys[index].store(key);
    return true;
}

size_t DebugLog::Impl::ClaimSlot(uintptr_t key)
{
    static std::atomic<uint32_t> s_shared{0};
    const uint32_t self = ZyPort::GetThreadId();
    const size_t home = HomeSlot(key);
    // A slot in the name of this key (an ended thread's, or this thread's
    // after its remembered place was taken from it), then a free one.
    for (size_t n = 0; n < kOwnedSlots; ++n) {
        const size_t i = (home + n) % kOwnedSlots;
        if (g_aSlotKeys[i].load(std::memory_order_relaxed) == key) {
            g_aSlotThreads[i].store(self, std::memory_order_relaxed);
            return i;
        }
    }
    for (size_t n = 0; n < kOwnedSlots; ++n) {
        const size_t i = (home + n) % kOwnedSlots;
        uintptr_t owner = 0;
        if (g_aSlotKeys[i].load(std::memory_order_relaxed) == 0 &&
            g_aSlotKeys[i].compare_exchange_strong(owner, key)) {
            g_aSlotThreads[i].store(self, std::memory_order_relaxed);
            return i;
        }
    }
    for (size_t n = 0; n < kOwnedSlots; ++n) {
        const size_t i = (home + n) % kOwnedSlots;
        const uintptr_t owner = g_aSlotKeys[i].load(std::memory_order_relaxed);
        const uint32_t thread = g_aSlotThreads[i].load(std::memory_order_relaxed);
        if (owner > kReclaiming && thread != 0 && !ZyPort::IsThreadRunning(thread) &&
            ReclaimSlot(i, owner, key)) {
            return i;
        }
    }
    return kOwnedSlots + s_shared.fetch_add(1, std::memory_order_relaxed) % kSharedSlots;
}

// The gate slot of a thread not found at its home place: remembered, else
// claimed.
__attribute__((noinline)) size_t DebugLog::Impl::FindSlot(uintptr_t key)
{
    if (t_slot != 0) {
        const size_t kept = t_slot - 1;
        if (kept >= kOwnedSlots || g_aSlotKeys[kept].load(std::memory_order_relaxed) == key) {
            return kept;
        }
    }
    const size_t claimed = ClaimSlot(key);
    t_slot = static_cast<uint32_t>(claimed) + 1;
    return claimed;
}

ZY_ALWAYS_INLINE bool DebugLog::Impl::MarkSlot(size_t index, uintptr_t key)
{
    std::atomic<uint32_t> &busy = m_aSlots[index].dwBusy;
    if (m_bBarrier.load(std::memory_order_relaxed)) [[likely]] {
        // No other thread writes this slot. Uninitialize and ReclaimSlot put
        // the process-wide barrier between their own store and looking at the
        // slots: either they see this store, or the loads that follow (the key
        // here, the initialised flag in Check) see theirs.
        busy.store(1, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
        // Sequentially consistent, as the loads that follow, the closing of
        // the log and the reclaiming of a slot.
        busy.exchange(1);
    }
    if (g_aSlotKeys[index].load() == key) [[likely]] {
        return true;
    }
    // Taken from this thread's key just now (see ReclaimSlot).
    busy.store(0, std::memory_order_release);
    return false;
}

__attribute__((noinline)) DebugLog::Impl::GateSlot &DebugLog::Impl::TakeSlotElsewhere(uintptr_t key)
{
    for (;;) {
        const size_t index = FindSlot(key);
        if (index >= kOwnedSlots) {
            // A thread beyond the owned slots takes the first shared slot free
            // from its own on, with a locked compare-and-swap.
            for (size_t i = index;; i = i + 1 < kOwnedSlots + kSharedSlots ? i + 1 : kOwnedSlots) {
                uint32_t free = 0;
                if (m_aSlots[i].dwBusy.load(std::memory_order_relaxed) == 0 &&
                    m_aSlots[i].dwBusy.compare_exchange_strong(free, 1)) {
                    return m_aSlots[i];
                }
            }
        }
        if (MarkSlot(index, key)) {
            return m_aSlots[index];
        }
    }
}

ZY_ALWAYS_INLINE DebugLog::Impl::GateSlot &DebugLog::Impl::TakeSlot()
{
    const uintptr_t key = ZyPort::ThreadKey();
    const size_t home = HomeSlot(key);
    if (g_aSlotKeys[home].load(std::memory_order_relaxed) == key && MarkSlot(home, key))
        [[likely]] {
        return m_aSlots[home];
    }
    return TakeSlotElsewhere(key);
}

ZY_ALWAYS_INLINE DebugLog::Impl::SlotGuard::SlotGuard(Impl &impl) : m_slot(impl.TakeSlot()) {}

std::atomic<DebugLog::Impl *> DebugLog::Impl::s_aLogs[kKnownLogs];

void DebugLog::Impl::ForgetOtherThreadsInChild()
{
    AdoptSlotsInChild();
    for (std::atomic<Impl *> &log : s_aLogs) {
        if (Impl *const impl = log.load(std::memory_order_relaxed)) {
            impl->ForgetOtherThreads();
        }
    }
}

DebugLog::Impl::Impl()
{
    static const bool watching = (ZyPort::OnForkChild(&ForgetOtherThreadsInChild), true);
    (void)watching;
    for (std::atomic<Impl *> &log : s_aLogs) {
        Impl *none = nullptr;
        if (log.load(std::memory_order_relaxed) == nullptr &&
            log.compare_exchange_strong(none, this)) {
            return;
        }
    }
}

void DebugLog::Impl::Unregister()
{
    RegistryLock registry;
    for (std::atomic<Impl *> &log : s_aLogs) {
        Impl *self = this;
        if (log.compare_exchange_strong(self, nullptr)) {
            return;
        }
    }
}

void DebugLog::Impl::ForgetOtherThreads()
{
    for (GateSlot &slot : m_aSlots) {
        slot.dwBusy.store(0, std::memory_order_relaxed);
    }
    if (!m_callLock.RenewInChild()) {
        m_bAbandoned = true;
        m_bInitialized.store(false, std::memory_order_relaxed);
    }
}

void DebugLog::Impl::WaitForGate()
{
    for (GateSlot &slot : m_aSlots) {
        while (slot.dwBusy.load() != 0) {
            std::this_thread::yield();
        }
    }
}

namespace {

// Runs one public operation; running out of memory drops it (nothing escapes to callers).
template <typename Operation>
bool Guarded(Operation operation)
{
    try {
        return operation();
    } catch (String::Exception *caught) {
        const auto owned = Exception::Adopt(caught);
    } catch (const std::exception &) {
    }
    return false;
}

} // namespace

template <typename Build>
bool DebugLog::Impl::WriteOpen(Build build)
{
    Synchronize::SingleLock call(&m_callLock);
    // Closed while the message passed the gate.
    if (!m_bInitialized.load(std::memory_order_relaxed)) {
        return false;
    }
    return Guarded([&] {
        ZyPort::SystemTime now{};
        ZyPort::GetLocalTimeNow(now);
        return Deliver(now, build(now));
    });
}

template <typename Build>
bool DebugLog::Impl::Write(uint32_t level, Build build)
{
    const Gate gate = Check(level);
    if (gate != Gate::Open) {
        return gate == Gate::Off;
    }
    return WriteOpen(build);
}

std::string DebugLog::Impl::Head(const ZyPort::SystemTime &time, uint32_t level) const
{
    return LogLine::Head(time, ZyPort::GetProcessId(), ZyPort::GetThreadId(), level,
                         m_strLoggerName);
}

// Without a lock and without a write that other threads' messages share:
// refreshes the switch and mask from the library, then tests the level. The
// library takes settings calls from several threads at once (every module of
// the host has a log of its own).
ZY_ALWAYS_INLINE DebugLog::Impl::Gate DebugLog::Impl::Check(uint32_t level)
{
    // A log that is not open costs one load (no library, or not yet initialised).
    if (!m_bInitialized.load(std::memory_order_relaxed)) {
        return Gate::NotReady;
    }
    return CheckOpen(level);
}

// The rest of the gate in one frame: the slot, the settings call, the test.
DebugLog::Impl::Gate DebugLog::Impl::CheckOpen(uint32_t level)
{
    bool refreshed = false;
    bool enable = false;
    uint32_t mask = 0;
    {
        SlotGuard slot(*this);
        if (!m_bInitialized.load()) {
            return Gate::NotReady;
        }
        // The library fills the record; the two fields taken from it start as
        // they are, so a library that leaves them alone changes nothing.
        DebugConfig &current = slot.Record();
        current.bEnable = m_bEnable.load(std::memory_order_relaxed) ? 1 : 0;
        current.dwLevel = m_dwLevel.load(std::memory_order_relaxed);
        refreshed = m_library.m_pfnGetDebugConfig(m_ui64Handle, &current) == 0;
        enable = current.bEnable != 0;
        mask = current.dwLevel;
    }
    if (refreshed) {
        // Written only when they change: every thread's trace reads them.
        if (m_bEnable.load(std::memory_order_relaxed) != enable)
            m_bEnable.store(enable, std::memory_order_relaxed);
        if (m_dwLevel.load(std::memory_order_relaxed) != mask)
            m_dwLevel.store(mask, std::memory_order_relaxed);
    } else {
        enable = m_bEnable.load(std::memory_order_relaxed);
        mask = m_dwLevel.load(std::memory_order_relaxed);
    }
    if (!enable) {
        return Gate::Off;
    }
    return (level & mask) != 0 ? Gate::Open : Gate::Filtered;
}

bool DebugLog::Impl::Deliver(const ZyPort::SystemTime &time, const std::u16string &line)
{
    return m_library.m_pfnTrace(m_ui64Handle, &time, line.c_str()) == 0;
}

std::u16string DebugLog::Impl::TraceLine(const ZyPort::SystemTime &now, const char *sourcePath,
                                         uint32_t line, uint32_t level, const char *format,
                                         va_list args) const
{
    const std::string message = LogLine::Message(format, args);
    return ZyPort::MultiByteToUtf16(Head(now, level) + message + LogLine::Tail(sourcePath, line));
}

std::u16string DebugLog::Impl::DumpText(const ZyPort::SystemTime &now, const char *sourcePath,
                                        uint32_t line, uint32_t level, const void *data,
                                        size_t size) const
{
    // No bytes behind a null pointer.
    const size_t available = data != nullptr ? size : 0;
    const size_t dumped = available > LogLine::kDumpLimit ? LogLine::kDumpLimit : available;
    const std::string text = Head(now, level) + LogLine::DumpTitle(available) +
                             LogLine::Tail(sourcePath, line) +
                             LogLine::DumpRows(static_cast<const unsigned char *>(data), dumped);
    return ZyPort::MultiByteToUtf16(text);
}

DebugLog::DebugLog() : m_pImpl(new (m_aImpl) Impl)
{
    static_assert(sizeof(Impl) <= kImplSize && alignof(Impl) <= 64,
                  "the state fits its place in the object");
}

DebugLog::~DebugLog()
{
    // No call into the debug library here and no waiting: when the process
    // ends without closing the log, other threads may still be at the gate
    // (or, on Windows, stopped by the system anywhere in it), and the library
    // may have been finalised already. A log still open is therefore left as
    // it is, with the library loaded, for the rest of the process; so is
    // everything once the system said that the process ends. A closed log is
    // freed.
    Impl *const impl = m_pImpl.load();
    if (ZyPort::IsProcessEnding() || impl == nullptr || impl->m_bInitialized.load()) {
        if (impl != nullptr) {
            impl->Unregister(); // its place goes with the object
        }
        return;
    }
    m_pImpl.store(nullptr);
    impl->~Impl();
}

bool DebugLog::Initialize(const char *loggerName, const Storage::Key &key, uint32_t ownerCode)
{
    Impl *const state = m_pImpl.load(std::memory_order_relaxed);
    if (state == nullptr) {
        return false;
    }
    Impl &impl = *state;
    Synchronize::SingleLock call(&impl.m_callLock);
    return Guarded([&] {
        impl.m_strLoggerName = loggerName != nullptr ? loggerName : "";
        DebugConfig config{};
        config.dwLogOwner = ownerCode;
        if (!DebugSettings::Read(impl.m_strLoggerName, key, config)) {
            return false;
        }
        if (impl.m_bAbandoned) {
            return false; // the library's state is not to be trusted here
        }
        impl.m_bEnable.store(config.bEnable != 0);
        impl.m_dwLevel.store(config.dwLevel);
        if (impl.m_bInitialized.load()) {
            return true;
        }
        const std::string libraryPath = DebugSettings::LibraryPath(key.GetFolder());
        if (libraryPath.empty()) {
            return false;
        }
        uint32_t error = 0;
        // Still loaded only when a closing could not order the gate (below).
        if (!impl.m_library.IsLoaded() &&
            !impl.m_library.Load(libraryPath.c_str(), false, &error)) {
            // A library without all its entry points stays loaded: let it go.
            if (impl.m_library.IsLoaded()) {
                impl.m_library.Unload(nullptr);
            }
            return false;
        }
        const DebugConfigW wide = DebugSettings::ToWide(config);
        uint64_t handle = 0;
        if (impl.m_library.m_pfnInitialize(&handle, &wide) != 0 || handle == 0) {
            impl.m_library.Unload(nullptr);
            return false;
        }
        impl.m_ui64Handle = handle;
        if (!impl.m_bBarrier.load(std::memory_order_relaxed) && ZyPort::PrepareProcessBarrier()) {
            impl.m_bBarrier.store(true, std::memory_order_relaxed);
        }
        impl.m_bInitialized.store(true); // publishes the handle and the entry points
        return true;
    });
}

bool DebugLog::Uninitialize()
{
    Impl *const state = m_pImpl.load(std::memory_order_relaxed);
    if (state == nullptr) {
        return false;
    }
    Impl &impl = *state;
    Synchronize::SingleLock call(&impl.m_callLock);
    const bool wasInitialized = impl.m_bInitialized.exchange(false);
    // Threads that own their slot marked it without a fence: after the
    // barrier each such mark is seen here, or its thread sees the log closed.
    // Without the barrier nothing tells whether one is in the library now, and
    // the library stays loaded.
    const bool ordered = !impl.m_bBarrier.load() || ZyPort::ProcessBarrier();
    // A message that saw the log open may still be in its settings call.
    impl.WaitForGate();
    if (wasInitialized && impl.m_library.IsLoaded()) {
        impl.m_library.m_pfnUninitialize(impl.m_ui64Handle);
        impl.m_ui64Handle = 0;
        if (ordered) {
            impl.m_library.Unload(nullptr);
        }
    }
    impl.m_bEnable.store(false);
    impl.m_dwLevel.store(0);
    return wasInitialized;
}

bool DebugLog::IsInitialized() const
{
    Impl *const impl = m_pImpl.load(std::memory_order_relaxed);
    if (impl == nullptr) {
        return false;
    }
    return impl->m_bInitialized.load();
}

bool DebugLog::Trace(const char *sourcePath, uint32_t line, uint32_t level, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const bool written = TraceV(sourcePath, line, level, format, args);
    va_end(args);
    return written;
}

bool DebugLog::TraceV(const char *sourcePath, uint32_t line, uint32_t level, const char *format,
                      va_list args)
{
    Impl *const impl = m_pImpl.load(std::memory_order_relaxed);
    if (impl == nullptr) {
        return false;
    }
    return impl->Write(level, [&](const ZyPort::SystemTime &now) {
        return impl->TraceLine(now, sourcePath, line, level, format, args);
    });
}

bool DebugLog::IsOpenFor(uint32_t level)
{
    Impl *const impl = m_pImpl.load(std::memory_order_relaxed);
    return impl != nullptr && impl->Check(level) == Impl::Gate::Open;
}

bool DebugLog::TraceOpen(const char *sourcePath, uint32_t line, uint32_t level, const char *format,
                         ...)
{
    Impl *const impl = m_pImpl.load(std::memory_order_relaxed);
    if (impl == nullptr) {
        return false;
    }
    va_list args;
    va_start(args, format);
    // Building the line runs guarded: nothing escapes between va_start and va_end.
    const bool written = impl->WriteOpen([&](const ZyPort::SystemTime &now) {
        return impl->TraceLine(now, sourcePath, line, level, format, args);
    });
    va_end(args);
    return written;
}

bool DebugLog::TraceW(const char16_t *sourcePath, uint32_t line, uint32_t level,
                      const char16_t *format, ...)
{
    Impl *const impl = m_pImpl.load(std::memory_order_relaxed);
    if (impl == nullptr) {
        return false;
    }
    va_list args;
    va_start(args, format);
    bool written = false;
    try {
        written = impl->Write(level, [&](const ZyPort::SystemTime &now) {
            const std::u16string message = LogLine::MessageW(format, args);
            return ZyPort::MultiByteToUtf16(impl->Head(now, level)) + message +
                   LogLine::TailW(sourcePath, line);
        });
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return written;
}

bool DebugLog::DumpMemory(const char *sourcePath, uint32_t line, uint32_t level, const void *data,
                          size_t size)
{
    Impl *const impl = m_pImpl.load(std::memory_order_relaxed);
    if (impl == nullptr) {
        return false;
    }
    return impl->Write(level, [&](const ZyPort::SystemTime &now) {
        return impl->DumpText(now, sourcePath, line, level, data, size);
    });
}

bool DebugLog::DumpMemoryOpen(const char *sourcePath, uint32_t line, uint32_t level,
                              const void *data, size_t size)
{
    Impl *const impl = m_pImpl.load(std::memory_order_relaxed);
    if (impl == nullptr) {
        return false;
    }
    return impl->WriteOpen([&](const ZyPort::SystemTime &now) {
        return impl->DumpText(now, sourcePath, line, level, data, size);
    });
}

} // namespace ZyCommon
