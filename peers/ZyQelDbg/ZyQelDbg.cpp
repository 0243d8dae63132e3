// The five exports of the debug library. Each open log is a session found by
// its handle; trace and settings calls of several threads run at once (each
// log writes one line at a time). No exception leaves them.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "LogSession.h"
#include "ZyPort/Compiler.h"
#include "ZyPort/Sync.h"
#include "ZyPort/System.h"
#include "ZyPort/Types.h"
#include "ZyQelDbg.h"

namespace {

using ZyQelDbg::CLogSession;

using Sessions = std::map<uint64_t, std::shared_ptr<CLogSession>>;

// Readers (trace and settings calls) take the table in force with one atomic
// load and no lock; opening and closing a log replace it whole under the
// writers' lock. A replaced table stays until the library is unloaded, so a
// reader that still holds it reads valid memory; a closed session answers
// its calls with the invalid-handle error from then on.
struct SessionTable {
    ZyPort::RecursiveLock writeLock;
    std::vector<std::unique_ptr<const Sessions>> tables{1}; // the last one is in force
    std::atomic<const Sessions *> current{nullptr};
    uint64_t lastHandle = 0;

    SessionTable();
    ~SessionTable();
    // Under writeLock.
    void Publish(std::unique_ptr<const Sessions> next)
    {
        tables.push_back(std::move(next));
        current.store(tables.back().get());
    }
};

// The table, for a forked child (the child cannot wait on the guard of a
// static that a thread of the parent was making).
std::atomic<SessionTable *> g_pForkedTable{nullptr};

// In a child process after fork only the forking thread runs: the locks that
// the parent's other threads held (a log opening or closing, a line being
// written, the settings being reread) hold nobody here, or every later call
// that needs them waits for ever.
void RenewInChild()
{
    SessionTable *const table = g_pForkedTable.load(std::memory_order_relaxed);
    if (table == nullptr) {
        return;
    }
    table->writeLock.RenewInChild();
    for (const auto &session : *table->current.load()) {
        session.second->RenewInChild();
    }
}

SessionTable::SessionTable()
{
    tables.back() = std::make_unique<const Sessions>();
    current.store(tables.back().get());
    static const bool watching = (ZyPort::OnForkChild(&RenewInChild), true);
    (void)watching;
    g_pForkedTable.store(this);
}

SessionTable::~SessionTable() { g_pForkedTable.store(nullptr); }

// Destroyed with the library only when no log is open any more: when the
// process ends without closing its logs, other threads may still be in a call
// while the static objects go, and the table then stays.
class TableHolder {
public:
    TableHolder() : m_pTable(new SessionTable) {}
    ~TableHolder()
    {
        if (m_pTable->current.load()->empty())
            delete m_pTable;
    }
    TableHolder(const TableHolder &) = delete;
    TableHolder &operator=(const TableHolder &) = delete;
    SessionTable &Get() const { return *m_pTable; }

private:
    SessionTable *const m_pTable;
};

SessionTable &Table()
{
    static TableHolder holder;
    return holder.Get();
}

// Settings calls find their session here without a lock or a map: a log's
// session sits at its handle modulo the size once opened, and a call whose
// handle is not there (another log took the place, or it was closed) looks it
// up in the table. Sessions stay in memory until the library is unloaded (the
// replaced tables hold them), so a pointer read here is always valid; handles
// are never given twice while the library is loaded.
constexpr size_t kQuickSessions = 64;
std::atomic<CLogSession *> g_aQuickSessions[kQuickSessions];

std::atomic<CLogSession *> &QuickPlace(uint64_t handle)
{
    return g_aQuickSessions[handle % kQuickSessions];
}

// Runs body with the open session of the handle.
template <typename Body>
int32_t WithSession(uint64_t handle, Body body)
{
    try {
        const Sessions &sessions = *Table().current.load();
        const auto found = sessions.find(handle);
        if (handle == 0 || found == sessions.end() || found->second->IsClosed()) {
            return static_cast<int32_t>(ZyPort::kErrInvalidHandle);
        }
        return body(*found->second);
    } catch (...) {
        return static_cast<int32_t>(ZyPort::kErrNotEnoughMemory);
    }
}

// A settings call that found no open log at the handle's place, or a record
// that log had not filled: kept out of the common call, which then saves no
// registers.
__attribute__((noinline)) int32_t GetConfigFound(uint64_t handle, DebugConfig &config)
{
    return WithSession(handle, [&config](CLogSession &session) {
        if (!session.GetConfigKnown(config)) {
            // A record this log has not filled (or that another log filled
            // since) is filled whole, and the other logs forget it.
            session.GetConfigWhole(config);
            for (const auto &other : *Table().current.load()) {
                if (other.second.get() != &session) {
                    other.second->Forget(config);
                }
            }
        }
        return 0;
    });
}

} // namespace

extern "C" {

ZY_EXPORT int32_t ZyDbgInitialize(uint64_t *handle, const DebugConfigW *config)
{
    if (handle == nullptr) {
        return static_cast<int32_t>(ZyPort::kErrBadArguments);
    }
    *handle = 0;
    if (config == nullptr) {
        return static_cast<int32_t>(ZyPort::kErrBadArguments);
    }
    try {
        uint32_t error = ZyPort::kErrSuccess;
        std::unique_ptr<CLogSession> session = CLogSession::Open(*config, error);
        if (!session) {
            return static_cast<int32_t>(error != 0 ? error : ZyPort::kErrAccessDenied);
        }
        SessionTable &table = Table();
        const ZyPort::ScopedLock guard(table.writeLock);
        const uint64_t next = table.lastHandle + 1;
        auto sessions = std::make_unique<Sessions>(*table.current.load());
        session->SetHandle(next);
        CLogSession *const opened = session.get();
        sessions->emplace(next, std::move(session));
        table.Publish(std::move(sessions));
        table.lastHandle = next;
        QuickPlace(next).store(opened);
        *handle = next;
        return 0;
    } catch (...) {
        return static_cast<int32_t>(ZyPort::kErrNotEnoughMemory);
    }
}

ZY_EXPORT int32_t ZyDbgTrace(uint64_t handle, const ZyPort::SystemTime *time, const char16_t *line)
{
    if (time == nullptr || line == nullptr) {
        return static_cast<int32_t>(ZyPort::kErrBadArguments);
    }
    return WithSession(handle, [&](CLogSession &session) {
        uint32_t error = 0;
        return session.Write(line, error) ? 0 : static_cast<int32_t>(error);
    });
}

ZY_EXPORT int32_t ZyDbgGetDebugConfig(uint64_t handle, DebugConfig *config)
{
    if (config == nullptr) {
        return static_cast<int32_t>(ZyPort::kErrBadArguments);
    }
    try {
        // The common call: an open log found at its place, asked with the
        // record it was asked with before.
        CLogSession *const quick = QuickPlace(handle).load(std::memory_order_acquire);
        if (handle != 0 && quick != nullptr && quick->Handle() == handle) {
            if (quick->IsClosed()) {
                return static_cast<int32_t>(ZyPort::kErrInvalidHandle);
            }
            if (quick->GetConfigKnown(*config)) {
                return 0;
            }
        }
    } catch (...) {
        return static_cast<int32_t>(ZyPort::kErrNotEnoughMemory);
    }
    return GetConfigFound(handle, *config);
}

ZY_EXPORT int32_t ZyDbgSetDebugConfig(uint64_t handle, const DebugConfig *config)
{
    if (config == nullptr) {
        return static_cast<int32_t>(ZyPort::kErrBadArguments);
    }
    return WithSession(handle, [&](CLogSession &session) {
        session.SetConfig(*config);
        return 0;
    });
}

ZY_EXPORT int32_t ZyDbgUninitialize(uint64_t handle)
{
    try {
        SessionTable &table = Table();
        const ZyPort::ScopedLock guard(table.writeLock);
        auto sessions = std::make_unique<Sessions>(*table.current.load());
        const auto found = sessions->find(handle);
        if (handle == 0 || found == sessions->end()) {
            return static_cast<int32_t>(ZyPort::kErrInvalidHandle);
        }
        found->second->Close();
        CLogSession *closed = found->second.get();
        QuickPlace(handle).compare_exchange_strong(closed, nullptr);
        sessions->erase(found);
        table.Publish(std::move(sessions));
        return 0;
    } catch (...) {
        return static_cast<int32_t>(ZyPort::kErrNotEnoughMemory);
    }
}

} // extern "C"

// The exports have exactly the types their callers bind them as.
static_assert(std::is_same_v<decltype(&ZyDbgInitialize), PFN_ZyDbgInitialize>);
static_assert(std::is_same_v<decltype(&ZyDbgTrace), PFN_ZyDbgTrace>);
static_assert(std::is_same_v<decltype(&ZyDbgGetDebugConfig), PFN_ZyDbgGetDebugConfig>);
static_assert(std::is_same_v<decltype(&ZyDbgUninitialize), PFN_ZyDbgUninitialize>);
static_assert(std::is_same_v<decltype(&ZyDbgSetDebugConfig), PFN_ZyDbgSetDebugConfig>);
