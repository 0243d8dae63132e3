// Texts read eight bytes at a time: a 64-bit word loaded with memcpy (its
// first byte the lowest), and the bytes of it that equal a value or fall
// below one. Each result has the high bit set of every such byte up to the
// first; above the first a bit may be set wrongly, so a result is asked only
// whether it is zero or where its lowest bit is.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ZyPort {

static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");

constexpr uint64_t kWordOnes = 0x0101010101010101ULL;
constexpr uint64_t kWordHighs = 0x8080808080808080ULL;

// The eight bytes of text from `at` on.
inline uint64_t LoadWord(std::string_view text, size_t at)
{
    uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof(word));
    return word;
}

constexpr uint64_t BytesEqual(uint64_t word, unsigned char c)
{
    const uint64_t x = word ^ (kWordOnes * c);
    return (x - kWordOnes) & ~x & kWordHighs;
}

// c at most 0x80.
constexpr uint64_t BytesBelow(uint64_t word, unsigned char c)
{
    return (word - kWordOnes * c) & ~word & kWordHighs;
}

// The index of the first byte that a result names.
inline size_t FirstByte(uint64_t bits) { return static_cast<size_t>(std::countr_zero(bits)) / 8; }

} // namespace ZyPort
