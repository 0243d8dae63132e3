// Fixed text arrays of the host's records: read up to the NUL, never past the
// array, also when the host filled the array to the last byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "ZyPort/AsciiCase.h"
#include "config/FixedField.h"

namespace UrlFilterConfigText {

using ::FixedText;

template <size_t N>
std::string FixedString(const char (&field)[N])
{
    return FieldText(field);
}

// A NUL-terminated copy of a fixed array on the stack, for "%s" in log lines.
template <size_t N>
struct LogText {
    explicit LogText(const char (&field)[N])
    {
        const std::string_view text = FixedText(field);
        std::memcpy(sz, text.data(), text.size());
        sz[text.size()] = '\0';
    }
    char sz[N + 1];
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
