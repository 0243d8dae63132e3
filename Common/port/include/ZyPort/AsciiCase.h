// ASCII case folding: 'A'-'Z' and 'a'-'z' change case, every other byte stays
// as it is whatever the locale. The one set of folding helpers of the tree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ZyPort {

constexpr char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// From offset from to the end.
// Only the letters that change are written.
inline void AsciiLowerInPlace(std::string &text, size_t from = 0)
{
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] >= 'A' && text[i] <= 'Z')
            text[i] = AsciiLower(text[i]);
    }
}

inline void AsciiUpperInPlace(std::string &text)
{
    for (char &c : text) {
        if (c >= 'a' && c <= 'z')
            c = AsciiUpper(c);
    }
}

inline std::string AsciiLowerCopy(std::string text)
{
    AsciiLowerInPlace(text);
    return text;
}

// Equal texts when ASCII letters are folded.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

} // namespace ZyPort
