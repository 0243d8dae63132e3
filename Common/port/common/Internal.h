// What both backends of the OS layer share: the error out-parameter and the
// argument checks of the public calls. Internal to zyport.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "ZyPort/Types.h"

namespace ZyPort::Internal {

using ZyPort::SetError;

// Runs a backend call that reports its system error in a code (call(code))
// and hands the code on to *error; the call's result.
template <typename Call>
auto ReportCode(uint32_t *error, Call &&call)
{
    uint32_t code = kErrSuccess;
    auto result = call(code);
    SetError(error, code);
    return result;
}

// A text argument that must be present and not empty (a path, a name): else
// error 160 and false.
inline bool CheckText(const char *text, uint32_t *error)
{
    if (text == nullptr || *text == '\0') {
        SetError(error, kErrBadArguments);
        return false;
    }
    return true;
}

// A handle argument that must not be null: else error 6 and false.
inline bool CheckHandle(const void *handle, uint32_t *error)
{
    if (handle == nullptr) {
        SetError(error, kErrInvalidHandle);
        return false;
    }
    return true;
}

// A profile read of one value of one file: a null section or key would list
// names and a null or empty path would read the system's own file.
inline bool IsIniValueRequest(const char *section, const char *key, const char *path)
{
    return section != nullptr && key != nullptr && path != nullptr && *path != '\0';
}

// Copies text into buffer (size > 0), cut to size - 1 bytes and NUL-terminated;
// the number of bytes copied.
inline uint32_t CopyToBuffer(std::string_view text, char *buffer, uint32_t size)
{
    const size_t length = text.size() < size - 1 ? text.size() : size - 1;
    if (length > 0)
        std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

// What a profile read gives for a missing key: the default (null meaning "")
// without trailing blanks, cut to the buffer.
inline uint32_t CopyIniDefault(const char *defaultValue, char *buffer, uint32_t size)
{
    std::string_view text = defaultValue != nullptr ? defaultValue : "";
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return CopyToBuffer(text, buffer, size);
}

} // namespace ZyPort::Internal
