// Fixed text arrays of the host's and the peers' records: read up to the NUL,
// never past the array (also when it is filled to the last byte), and written
// cut to the array size - 1 with a terminating NUL.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

template <size_t N>
std::string_view FixedText(const char (&field)[N])
{
    return std::string_view(field, static_cast<size_t>(std::find(field, field + N, '\0') - field));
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
