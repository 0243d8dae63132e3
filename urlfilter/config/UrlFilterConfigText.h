// Fixed text arrays of the host's records: read up to the NUL, never past the
// array, also when the host filled the array to the last byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "ZyCommon/LogSafeText.h"
#include "ZyPort/AsciiCase.h"
#include "config/FixedField.h"

namespace UrlFilterConfigText {

using ::FixedText;

template <size_t N>
std::string FixedString(const char (&field)[N])
{
    return FieldText(field);
}

// The text of a fixed array for "%s" in log lines, with control bytes written
// as "\xNN" (the host's texts go into the log as data, never as line breaks).
template <size_t N>
struct LogText {
    explicit LogText(const char (&field)[N])
        : m_strText(ZyCommon::EscapeForLog(FixedText(field))), sz(m_strText.c_str())
    {}
    LogText(const LogText &) = delete;
    LogText &operator=(const LogText &) = delete;
    std::string m_strText;
    const char *sz;
};

using ZyPort::AsciiLower;
using ZyPort::AsciiLowerInPlace;
using ZyPort::AsciiUpper;
using ZyPort::AsciiUpperInPlace;

// Up to the NUL or the end of the array, whichever comes first.
template <size_t N>
void AsciiUpperInPlace(char (&field)[N])
{
    for (size_t i = 0; i < N && field[i] != '\0'; ++i) {
        field[i] = AsciiUpper(field[i]);
    }
}

} // namespace UrlFilterConfigText
