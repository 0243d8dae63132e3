// Private-profile (INI file) access through the system's profile calls.
#include "ZyPort/Ini.h"

#include <windows.h>

#include <cstring>

#include "ZyPort/Types.h"

namespace ZyPort {

namespace {

void SetError(uint32_t *error, uint32_t value)
{
    if (error != nullptr) {
        *error = value;
    }
}

// A null file name would read WIN.INI and a null section or key would list
// names: the layer reads one value of one file only.
bool IsValueRequest(const char *section, const char *key, const char *path)
{
    return section != nullptr && key != nullptr && path != nullptr && *path != '\0';
}

// What the system gives for a missing key: the default without trailing blanks,
// cut to the buffer.
uint32_t CopyDefault(const char *defaultValue, char *buffer, uint32_t size)
{
    size_t length = defaultValue != nullptr ? std::strlen(defaultValue) : 0;
    while (length > 0 && defaultValue[length - 1] == ' ') {
        --length;
    }
    if (length > size - 1) {
        length = size - 1;
    }
    if (length > 0) {
        std::memcpy(buffer, defaultValue, length);
    }
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

} // namespace

uint32_t IniGetInt(const char *section, const char *key, int32_t defaultValue, const char *path)
{
    if (!IsValueRequest(section, key, path)) {
        return static_cast<uint32_t>(defaultValue);
    }
    return GetPrivateProfileIntA(section, key, defaultValue, path);
}

uint32_t IniGetString(const char *section, const char *key, const char *defaultValue, char *buffer,
                      uint32_t size, const char *path)
{
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    if (!IsValueRequest(section, key, path)) {
        return CopyDefault(defaultValue, buffer, size);
    }
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, path);
}

bool IniWriteString(const char *section, const char *key, const char *value, const char *path,
                    uint32_t *error)
{
    if (path == nullptr || *path == '\0') {
        SetError(error, kErrBadArguments);
        return false;
    }
    if (section == nullptr && (key != nullptr || value != nullptr)) {
        SetError(error, kErrBadArguments);
        return false;
    }
    if (section == nullptr) {
        // Flushing the system's cached copy: the call reports FALSE for this form
        // even when it worked, so there is no failure to report.
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
        SetError(error, kErrSuccess);
        return true;
    }
    if (!WritePrivateProfileStringA(section, key, value, path)) {
        SetError(error, GetLastError());
        return false;
    }
    SetError(error, kErrSuccess);
    return true;
}

} // namespace ZyPort
