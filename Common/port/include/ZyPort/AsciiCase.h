// ASCII case folding: 'A'-'Z' and 'a'-'z' change case, every other byte stays
// as it is whatever the locale. The one set of folding helpers of the tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ZyPort/WordBytes.h"

namespace ZyPort {

constexpr char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether any of the eight bytes of a word is an ASCII capital letter.
constexpr bool HasAsciiUpper(uint64_t word)
{
    const uint64_t low7 = word & ~kWordHighs; // no carry between the bytes below
    const uint64_t atLeastA = low7 + kWordOnes * (0x80 - 'A');
    const uint64_t pastZ = low7 + kWordOnes * (0x80 - 'Z' - 1);
    return (atLeastA & ~pastZ & ~word & kWordHighs) != 0;
}

// From offset from to the end.
// Only the letters that change are written; runs of eight bytes without a
// capital letter are passed over a word at a time.
inline void AsciiLowerInPlace(std::string &text, size_t from = 0)
{
    size_t i = from;
    while (i + 8 <= text.size()) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (HasAsciiUpper(word))
            break;
        i += 8;
    }
    // The bytes left after whole words: one more word, the last eight bytes,
    // when the text from offset from holds that many.
    if (i < text.size() && i + 8 > text.size() && text.size() - from >= 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + text.size() - 8, sizeof word);
        if (!HasAsciiUpper(word))
            return;
    }
    for (; i < text.size(); ++i) {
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
