// Fixed text arrays of the host's and the peers' records: read up to the NUL,
// never past the array (also when it is filled to the last byte), and written
// cut to the array size - 1 with a terminating NUL.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

template <size_t N>
std::string_view FixedText(const char (&field)[N])
{
    const void *end = std::memchr(field, '\0', N);
    return std::string_view(
        field, end != nullptr ? static_cast<size_t>(static_cast<const char *>(end) - field) : N);
}

template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(FixedText(field));
}

template <size_t N>
void CopyField(char (&field)[N], std::string_view text)
{
    const size_t n = std::min(text.size(), N - 1);
    text.copy(field, n);
    field[n] = '\0';
}

template <size_t D, size_t S>
void CopyField(char (&field)[D], const char (&source)[S])
{
    CopyField(field, FixedText(source));
}
