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

// The high bit of each of the eight bytes of a word that is an ASCII capital
// letter (exact for every byte: no carry crosses from one byte to the next).
constexpr uint64_t AsciiUpperBits(uint64_t word)
{
    const uint64_t low7 = word & ~kWordHighs; // no carry between the bytes below
    const uint64_t atLeastA = low7 + kWordOnes * (0x80 - 'A');
    const uint64_t pastZ = low7 + kWordOnes * (0x80 - 'Z' - 1);
    return atLeastA & ~pastZ & ~word & kWordHighs;
}

// Whether any of the eight bytes of a word is an ASCII capital letter.
constexpr bool HasAsciiUpper(uint64_t word) { return AsciiUpperBits(word) != 0; }

// The word with its capital letters made small (0x80 >> 2 is the case bit).
constexpr uint64_t AsciiLowerWord(uint64_t word) { return word | (AsciiUpperBits(word) >> 2); }

// From offset from to the end, sixteen bytes and then a word at a time: only
// blocks that hold a capital letter are written.
inline void AsciiLowerInPlace(std::string &text, size_t from = 0)
{
    char *const bytes = text.data();
    const size_t size = text.size();
    size_t i = from;
    // A vector of sixteen bytes (GCC and Clang): signed, so that bytes from
    // 0x80 on compare below 'A'.
    using Block = signed char __attribute__((vector_size(16)));
    for (; i + 16 <= size; i += 16) {
        Block block;
        std::memcpy(&block, bytes + i, sizeof block);
        const Block upper = (block >= 'A') & (block <= 'Z'); // -1 for each capital
        uint64_t any[2];
        std::memcpy(any, &upper, sizeof any);
        if ((any[0] | any[1]) != 0) {
            block |= upper & 0x20;
            std::memcpy(bytes + i, &block, sizeof block);
        }
    }
    if (size - from >= 8) {
        // Whole words, the last one ending at the end (it may cover bytes
        // already folded again, which changes nothing).
        for (;; i += 8) {
            const size_t at = i + 8 <= size ? i : size - 8;
            uint64_t word;
            std::memcpy(&word, bytes + at, sizeof word);
            if (HasAsciiUpper(word)) {
                word = AsciiLowerWord(word);
                std::memcpy(bytes + at, &word, sizeof word);
            }
            if (at + 8 >= size) {
                return;
            }
        }
    }
    for (; i < size; ++i) {
        bytes[i] = AsciiLower(bytes[i]);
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
