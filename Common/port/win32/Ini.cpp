// Private-profile (INI file) access through the system's profile calls.
#include "ZyPort/Ini.h"

#include <windows.h>

#include "common/Backend.h"

namespace ZyPort {

uint32_t Backend::IniReadInt(const char *section, const char *key, int32_t defaultValue,
                             const char *path)
{
    return GetPrivateProfileIntA(section, key, defaultValue, path);
}

uint32_t Backend::IniReadString(const char *section, const char *key, const char *defaultValue,
                                char *buffer, uint32_t size, const char *path)
{
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, path);
}

void Backend::IniFlush(const char *path)
{
    // The call reports FALSE for this form even when it worked, so there is no
    // failure to report.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
}

bool Backend::IniWriteValue(const char *section, const char *key, const char *value,
                            const char *path, uint32_t &code)
{
    const bool written = WritePrivateProfileStringA(section, key, value, path) != FALSE;
    code = written ? kErrSuccess : GetLastError();
    return written;
}

} // namespace ZyPort
