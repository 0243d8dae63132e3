// The process-wide debug log: filters messages by level, lays out each line and
// hands it to the debug library.
#include "ZyCommon/DebugLog.h"

#include <exception>

#include "ZyCommon/DebugLogLine.h"
#include "ZyCommon/DebugLogSettings.h"
#include "ZyCommon/Exception.h"
#include "ZyCommon/Synchronize.h"
#include "ZyCommon/ZyComn_Storage.h"
#include "ZyCommon/ZyDbgLibrary.h"
#include "ZyPort/System.h"
#include "ZyPort/Text.h"

namespace ZyCommon {

struct DebugLog::Impl {
    // What a message meets at the gate.
    enum class Gate { NotReady, Off, Filtered, Open };

    Gate Check(uint32_t level);
    bool Deliver(const ZyPort::SystemTime &time, const std::u16string &line);
    // Takes the call lock, passes the gate, and delivers the line that
    // build(time) lays out for the time of the line.
    template <typename Build>
    bool Write(uint32_t level, Build build);
    std::string Head(const ZyPort::SystemTime &time, uint32_t level) const;

    Synchronize::CriticalSection m_callLock;
    Synchronize::CriticalSection m_stateLock;
    bool m_bInitialized = false;
    bool m_bEnable = false;
    uint32_t m_dwLevel = 0;
    std::string m_strLoggerName;
    Library::ZyDbg m_library;
    uint64_t m_ui64Handle = 0;
};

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
bool DebugLog::Impl::Write(uint32_t level, Build build)
{
    Synchronize::SingleLock call(&m_callLock);
    const Gate gate = Check(level);
    if (gate != Gate::Open) {
        return gate == Gate::Off;
    }
    return Guarded([&] {
        ZyPort::SystemTime now{};
        ZyPort::GetLocalTimeNow(now);
        return Deliver(now, build(now));
    });
}

std::string DebugLog::Impl::Head(const ZyPort::SystemTime &time, uint32_t level) const
{
    return LogLine::Head(time, ZyPort::GetProcessId(), ZyPort::GetThreadId(), level,
                         m_strLoggerName);
}

// Under the call lock: refreshes the switch and mask from the library, then tests the level.
DebugLog::Impl::Gate DebugLog::Impl::Check(uint32_t level)
{
    {
        Synchronize::SingleLock state(&m_stateLock);
        if (!m_bInitialized) {
            return Gate::NotReady;
        }
    }
    DebugConfig current{};
    const bool refreshed = m_library.m_pfnGetDebugConfig(m_ui64Handle, &current) == 0;
    Synchronize::SingleLock state(&m_stateLock);
    if (refreshed) {
        m_bEnable = current.bEnable != 0;
        m_dwLevel = current.dwLevel;
    }
    if (!m_bEnable) {
        return Gate::Off;
    }
    return (level & m_dwLevel) != 0 ? Gate::Open : Gate::Filtered;
}

bool DebugLog::Impl::Deliver(const ZyPort::SystemTime &time, const std::u16string &line)
{
    return m_library.m_pfnTrace(m_ui64Handle, &time, line.c_str()) == 0;
}

DebugLog::DebugLog() : m_pImpl(new Impl) {}

DebugLog::~DebugLog()
{
    // No call into the debug library here: when the process exits without closing
    // the log, the library may have been finalised already. Releasing the module
    // (the binding's destructor) lets the library close what it still holds.
    delete m_pImpl;
    m_pImpl = nullptr;
}

bool DebugLog::Initialize(const char *loggerName, const Storage::Key &key, uint32_t ownerCode)
{
    if (m_pImpl == nullptr) {
        return false;
    }
    Impl &impl = *m_pImpl;
    Synchronize::SingleLock call(&impl.m_callLock);
    return Guarded([&] {
        impl.m_strLoggerName = loggerName != nullptr ? loggerName : "";
        DebugConfig config{};
        config.dwLogOwner = ownerCode;
        if (!DebugSettings::Read(impl.m_strLoggerName, key, config)) {
            return false;
        }
        {
            Synchronize::SingleLock state(&impl.m_stateLock);
            impl.m_bEnable = config.bEnable != 0;
            impl.m_dwLevel = config.dwLevel;
            if (impl.m_bInitialized) {
                return true;
            }
        }
        const std::string libraryPath = DebugSettings::LibraryPath(key.GetFolder());
        if (libraryPath.empty()) {
            return false;
        }
        uint32_t error = 0;
        if (!impl.m_library.Load(libraryPath.c_str(), false, &error)) {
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
        Synchronize::SingleLock state(&impl.m_stateLock);
        impl.m_bInitialized = true;
        return true;
    });
}

bool DebugLog::Uninitialize()
{
    if (m_pImpl == nullptr) {
        return false;
    }
    Impl &impl = *m_pImpl;
    Synchronize::SingleLock call(&impl.m_callLock);
    bool wasInitialized = false;
    {
        Synchronize::SingleLock state(&impl.m_stateLock);
        wasInitialized = impl.m_bInitialized;
    }
    if (wasInitialized && impl.m_library.IsLoaded()) {
        impl.m_library.m_pfnUninitialize(impl.m_ui64Handle);
        impl.m_ui64Handle = 0;
        impl.m_library.Unload(nullptr);
    }
    Synchronize::SingleLock state(&impl.m_stateLock);
    impl.m_bInitialized = false;
    impl.m_bEnable = false;
    impl.m_dwLevel = 0;
    return wasInitialized;
}

bool DebugLog::IsInitialized() const
{
    if (m_pImpl == nullptr) {
        return false;
    }
    Synchronize::SingleLock state(&m_pImpl->m_stateLock);
    return m_pImpl->m_bInitialized;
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
    if (m_pImpl == nullptr) {
        return false;
    }
    return m_pImpl->Write(level, [&](const ZyPort::SystemTime &now) {
        const std::string message = LogLine::Message(format, args);
        return ZyPort::MultiByteToUtf16(m_pImpl->Head(now, level) + message +
                                        LogLine::Tail(sourcePath, line));
    });
}

bool DebugLog::TraceW(const char16_t *sourcePath, uint32_t line, uint32_t level,
                      const char16_t *format, ...)
{
    if (m_pImpl == nullptr) {
        return false;
    }
    va_list args;
    va_start(args, format);
    bool written = false;
    try {
        written = m_pImpl->Write(level, [&](const ZyPort::SystemTime &now) {
            const std::u16string message = LogLine::MessageW(format, args);
            return ZyPort::MultiByteToUtf16(m_pImpl->Head(now, level)) + message +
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
    if (m_pImpl == nullptr) {
        return false;
    }
    // No bytes behind a null pointer.
    const size_t available = data != nullptr ? size : 0;
    const size_t dumped = available > LogLine::kDumpLimit ? LogLine::kDumpLimit : available;
    return m_pImpl->Write(level, [&](const ZyPort::SystemTime &now) {
        const std::string text =
            m_pImpl->Head(now, level) + LogLine::DumpTitle(available) +
            LogLine::Tail(sourcePath, line) +
            LogLine::DumpRows(static_cast<const unsigned char *>(data), dumped);
        return ZyPort::MultiByteToUtf16(text);
    });
}

} // namespace ZyCommon
