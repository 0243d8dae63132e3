// The process-wide debug log: settings from an INI file beside the module,
// lines written by the debug library ZyQelDbg.dll.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "ZyPort/Compiler.h"

namespace ZyCommon {

namespace Storage {
class Key;
}

enum : uint32_t {
    kLogLevelEntry = 1,   // export entry and exit, snapshot bookkeeping (".w.")
    kLogLevelInfo = 16,   // information ("@@@")
    kLogLevelError = 256, // errors ("!!!")
};

class DebugLog {
public:
    DebugLog();
    virtual ~DebugLog();
    DebugLog(const DebugLog &) = delete;
    DebugLog &operator=(const DebugLog &) = delete;

    // Reads the settings (kind 1: the INI file in the key's folder, section
    // "ServiceSession" or "InteractiveSession") and loads ZyQelDbg.dll from the
    // key's folder. True when the log is ready (or already was).
    bool Initialize(const char *loggerName, const Storage::Key &key, uint32_t ownerCode);
    // True when it was initialised.
    bool Uninitialize();

    // Write one line when the level shares a bit with the configured mask. True
    // when the line was delivered (or logging is switched off); callers ignore it.
    bool Trace(const char *sourcePath, uint32_t line, uint32_t level, const char *format, ...)
        ZY_PRINTF_FORMAT(5, 6);
    bool TraceV(const char *sourcePath, uint32_t line, uint32_t level, const char *format,
                va_list args);
    // Wide printf rules: %s takes a const char16_t *, %hs a const char *.
    bool TraceW(const char16_t *sourcePath, uint32_t line, uint32_t level, const char16_t *format,
                ...);
    // ">>> dump memory" and rows of 16 bytes (at most 1800 bytes).
    bool DumpMemory(const char *sourcePath, uint32_t line, uint32_t level, const void *data,
                    size_t size);

    bool IsInitialized() const;

    // The gate alone, as every message meets it (one settings call to the
    // library): true when a line of this level is to be written now. The
    // logging macros ask it first and only then build their arguments.
    bool IsOpenFor(uint32_t level);
    // Trace and DumpMemory for a message that has just passed IsOpenFor: the
    // library is not asked again.
    bool TraceOpen(const char *sourcePath, uint32_t line, uint32_t level, const char *format, ...)
        ZY_PRINTF_FORMAT(5, 6);
    bool DumpMemoryOpen(const char *sourcePath, uint32_t line, uint32_t level, const void *data,
                        size_t size);

private:
    // The state: initialised and enable flags and level mask (atomics, read
    // without a lock), the gate's slots, logger name, the loaded debug library
    // and its handle. A message asks the library for its settings without a
    // lock and without a write that other threads share, and takes the call
    // lock only to deliver its line; Initialize and Uninitialize hold it
    // throughout. Null before construction and after the destruction of a
    // closed log, so that a stray call from another static object is dropped;
    // a log destroyed while open (the process ends without closing it) stays
    // as it is, as does its memory.
    struct Impl;
    static constexpr size_t kImplSize = 96 * 1024;
    // The state lives inside the object, so that it stays readable for as
    // long as the object's memory does, also after a destructor that left it.
    alignas(64) unsigned char m_aImpl[kImplSize];
    std::atomic<Impl *> m_pImpl;
};

// The one instance of the process (of the module it is linked into).
extern DebugLog &g_debugLog;

} // namespace ZyCommon

// Every .cpp that logs defines `constexpr char kLogSource[] = "Name";` (its
// file name without extension) in an unnamed namespace.
// The arguments are evaluated (texts escaped, numbers converted) only when the
// gate lets the message through. True when the line was delivered.
#define ZY_LOG(level, ...)                                                                         \
    (::ZyCommon::g_debugLog.IsOpenFor(level) &&                                                    \
     ::ZyCommon::g_debugLog.TraceOpen(kLogSource, __LINE__, (level), __VA_ARGS__))
#define ZY_LOG_DUMP(level, data, size)                                                             \
    (::ZyCommon::g_debugLog.IsOpenFor(level) &&                                                    \
     ::ZyCommon::g_debugLog.DumpMemoryOpen(kLogSource, __LINE__, (level), (data), (size)))
