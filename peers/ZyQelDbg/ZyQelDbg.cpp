// The five exports of the debug library. Each open log is a session found by
// its handle; all calls are serialised. No exception leaves them.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

#include "LogSession.h"
#include "ZyPort/Compiler.h"
#include "ZyPort/Types.h"
#include "ZyQelDbg.h"

namespace {

using ZyQelDbg::CLogSession;

struct SessionTable {
    std::mutex lock;
    std::map<uint64_t, std::unique_ptr<CLogSession>> sessions;
    uint64_t lastHandle = 0;
};

SessionTable &Table()
{
    static SessionTable table;
    return table;
}

// Runs body with the session of the handle under the table's lock.
template <typename Body>
int32_t WithSession(uint64_t handle, Body body)
{
    try {
        SessionTable &table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        const auto found = table.sessions.find(handle);
        if (handle == 0 || found == table.sessions.end()) {
            return static_cast<int32_t>(ZyPort::kErrInvalidHandle);
        }
        return body(*found->second);
    } catch (...) {
        return static_cast<int32_t>(ZyPort::kErrNotEnoughMemory);
    }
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
        std::lock_guard<std::mutex> guard(table.lock);
        const uint64_t next = table.lastHandle + 1;
        table.sessions.emplace(next, std::move(session));
        table.lastHandle = next;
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
    return WithSession(handle, [&](CLogSession &session) {
        session.GetConfig(*config);
        return 0;
    });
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
        std::lock_guard<std::mutex> guard(table.lock);
        const auto found = table.sessions.find(handle);
        if (handle == 0 || found == table.sessions.end()) {
            return static_cast<int32_t>(ZyPort::kErrInvalidHandle);
        }
        table.sessions.erase(found);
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
