// Basic types shared by both backends of the OS layer.
#pragma once

#include <cstdint>

namespace ZyPort {

// Opaque handles: a loaded module, a file mapping.
using ModuleHandle = void *;
using MappingHandle = void *;

// System error codes the layer reports on both platforms (the Windows values).
inline constexpr uint32_t kErrSuccess = 0;
inline constexpr uint32_t kErrFileNotFound = 2;
inline constexpr uint32_t kErrAccessDenied = 5;
inline constexpr uint32_t kErrInvalidHandle = 6;
inline constexpr uint32_t kErrHandleEof = 38;
inline constexpr uint32_t kErrNotEnoughMemory = 8;
inline constexpr uint32_t kErrNotSupported = 50;
inline constexpr uint32_t kErrInvalidParameter = 87;
inline constexpr uint32_t kErrModNotFound = 126;
inline constexpr uint32_t kErrProcNotFound = 127;
inline constexpr uint32_t kErrBadArguments = 160;
inline constexpr uint32_t kErrDllInitFailed = 1114;

// The optional error out-parameter of the layer's calls and of the support
// library's: set only when the caller passed one.
inline void SetError(uint32_t *error, uint32_t value)
{
    if (error != nullptr)
        *error = value;
}

// Local time split into its fields, laid out as the Windows SYSTEMTIME.
struct SystemTime {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};
static_assert(sizeof(SystemTime) == 16, "SYSTEMTIME layout");

} // namespace ZyPort
