// Private-profile access: the argument rules and the defaults, the same on
// both backends.
#include "ZyPort/Ini.h"

#include "common/Backend.h"
#include "common/Internal.h"

namespace ZyPort {

uint32_t IniGetInt(const char *section, const char *key, int32_t defaultValue, const char *path)
{
    if (!Internal::IsIniValueRequest(section, key, path))
        return static_cast<uint32_t>(defaultValue);
    return Backend::IniReadInt(section, key, defaultValue, path);
}

uint32_t IniGetString(const char *section, const char *key, const char *defaultValue, char *buffer,
                      uint32_t size, const char *path)
{
    if (buffer == nullptr || size == 0)
        return 0;
    if (!Internal::IsIniValueRequest(section, key, path))
        return Internal::CopyIniDefault(defaultValue, buffer, size);
    return Backend::IniReadString(section, key, defaultValue, buffer, size, path);
}

bool IniWriteString(const char *section, const char *key, const char *value, const char *path,
                    uint32_t *error)
{
    if (!Internal::CheckText(path, error))
        return false;
    if (section == nullptr) {
        // Only the flush names no section.
        if (key != nullptr || value != nullptr) {
            Internal::SetError(error, kErrBadArguments);
            return false;
        }
        Backend::IniFlush(path);
        Internal::SetError(error, kErrSuccess);
        return true;
    }
    return Internal::ReportCode(error, [&](uint32_t &code) {
        return Backend::IniWriteValue(section, key, value, path, code);
    });
}

} // namespace ZyPort
