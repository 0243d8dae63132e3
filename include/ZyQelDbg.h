// Interface of the debug library ZyQelDbg.dll: the settings records it takes and
// fills, and its five entry points (found by name at run time). The library owns
// the log files; its callers hand it finished lines, one call per line.
//
// Records are byte-packed; their offsets are part of the interface (see the
// static assertions below). Texts of DebugConfig are in the system code page,
// those of DebugConfigW in UTF-16; all are NUL-terminated within their arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZyPort/Types.h"

#pragma pack(push, 1)

// Settings of one log as read from the INI file ("ZyProxy.ini").
struct DebugConfig {
    uint8_t bServiceSession;   // 1 when the process runs in the service session
    uint8_t bRobust;           // "Robust"
    uint8_t bDebugger;         // "Debugger"
    uint8_t bEnable;           // "Enable"
    ZyPort::SystemTime stTime; // local time of reading (a SYSTEMTIME)
    uint32_t dwLogProcess;     // "LogProcess"
    uint32_t dwLogUnitType;    // "LogUnitType"
    uint32_t dwLogOwner;       // owner code given by the caller (0 = the URL filter)
    uint32_t dwLevel;          // "Level": mask of the levels written
    char szLoggerName[32];
    char szLogFolder[260];    // "LogFolder"
    char szLogPrefix[256];    // "LogPrefix"
    char szLogFile[256];      // "LogFile"
    char szLogExtension[256]; // "LogExtension"
};

// The same settings with UTF-16 texts, given to ZyDbgInitialize.
struct DebugConfigW {
    uint8_t bServiceSession;
    uint8_t bRobust;
    uint8_t bDebugger;
    uint8_t bEnable;
    ZyPort::SystemTime stTime;
    uint32_t dwLogProcess;
    uint32_t dwLogUnitType;
    uint32_t dwLogOwner;
    uint32_t dwLevel;
    char16_t wszLoggerName[32];
    char16_t wszLogFolder[260];
    char16_t wszLogPrefix[256];
    char16_t wszLogFile[256];
    char16_t wszLogExtension[256];
};

#pragma pack(pop)

static_assert(sizeof(DebugConfig) == 1096, "DebugConfig size");
static_assert(offsetof(DebugConfig, stTime) == 4, "DebugConfig layout");
static_assert(offsetof(DebugConfig, dwLogProcess) == 20, "DebugConfig layout");
static_assert(offsetof(DebugConfig, dwLogUnitType) == 24, "DebugConfig layout");
static_assert(offsetof(DebugConfig, dwLogOwner) == 28, "DebugConfig layout");
static_assert(offsetof(DebugConfig, dwLevel) == 32, "DebugConfig layout");
static_assert(offsetof(DebugConfig, szLoggerName) == 36, "DebugConfig layout");
static_assert(offsetof(DebugConfig, szLogFolder) == 68, "DebugConfig layout");
static_assert(offsetof(DebugConfig, szLogPrefix) == 328, "DebugConfig layout");
static_assert(offsetof(DebugConfig, szLogFile) == 584, "DebugConfig layout");
static_assert(offsetof(DebugConfig, szLogExtension) == 840, "DebugConfig layout");

static_assert(sizeof(DebugConfigW) == 2156, "DebugConfigW size");
static_assert(offsetof(DebugConfigW, stTime) == 4, "DebugConfigW layout");
static_assert(offsetof(DebugConfigW, dwLevel) == 32, "DebugConfigW layout");
static_assert(offsetof(DebugConfigW, wszLoggerName) == 36, "DebugConfigW layout");
static_assert(offsetof(DebugConfigW, wszLogFolder) == 100, "DebugConfigW layout");
static_assert(offsetof(DebugConfigW, wszLogPrefix) == 620, "DebugConfigW layout");
static_assert(offsetof(DebugConfigW, wszLogFile) == 1132, "DebugConfigW layout");
static_assert(offsetof(DebugConfigW, wszLogExtension) == 1644, "DebugConfigW layout");

// Entry points. Every one returns 0 on success. A handle is nonzero; 0 is none.
extern "C" {
// Opens a log with the given settings and fills *handle.
typedef int32_t (*PFN_ZyDbgInitialize)(uint64_t *handle, const DebugConfigW *config);
// Writes one line (NUL-terminated, ending in CR LF) stamped with *time.
typedef int32_t (*PFN_ZyDbgTrace)(uint64_t handle, const ZyPort::SystemTime *time,
                                  const char16_t *line);
// Fills *config with the log's current settings. A caller that keeps its
// record and hands it in again, unchanged since, from the same thread for the
// same log may find only what changed rewritten ("Enable", "Level" and the
// time of reading): the rest already holds the log's settings.
typedef int32_t (*PFN_ZyDbgGetDebugConfig)(uint64_t handle, DebugConfig *config);
// Closes the log; the handle is invalid afterwards.
typedef int32_t (*PFN_ZyDbgUninitialize)(uint64_t handle);
// Replaces the log's switch and level mask ("Enable" and "Level") with those of *config.
typedef int32_t (*PFN_ZyDbgSetDebugConfig)(uint64_t handle, const DebugConfig *config);
}

// Names under which the library exports them.
inline constexpr char kZyDbgLibraryName[] = "ZyQelDbg.dll";
inline constexpr char kZyDbgInitializeName[] = "ZyDbgInitialize";
inline constexpr char kZyDbgTraceName[] = "ZyDbgTrace";
inline constexpr char kZyDbgGetDebugConfigName[] = "ZyDbgGetDebugConfig";
inline constexpr char kZyDbgUninitializeName[] = "ZyDbgUninitialize";
inline constexpr char kZyDbgSetDebugConfigName[] = "ZyDbgSetDebugConfig";
