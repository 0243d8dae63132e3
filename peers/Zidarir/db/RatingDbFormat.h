// The rating database file: one little-endian layout on every system, offsets
// from the start of the file, no pointers.
//
//   header   64 bytes (below)
//   sets     setCount x 8 bytes: the distinct category sets that names carry
//   records  the names in ascending byte order, each
//            u8 length (1..255), the name, u16 index of its set
//   slots    slotCount x (u32 hash, u32 offset): an open-addressing hash table
//            (FNV-1a, linear probing) of the names' hashes and their record
//            offsets relative to the records; offset kDbEmptySlot marks a free
//            slot. A lookup reads a record only when the hash matches.
//   expressions (version 2 only, from the header's offset to the end)
//            u32 count, then count x (u8 category code, u8 zero, u16 length,
//            the pattern), zero padding up to a multiple of four.
//
// A database without expression entries is written as version 1, which
// readers before version 2 read as well; one with them is version 2, which
// those readers refuse rather than rate without its expressions.
//
// A domain name ("example.com") covers itself and every name under it. A URL
// prefix is a host, "/" and the path segments joined by "/"
// ("example.com/ads/big"); it covers that path and everything below it.
// Names are lower case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Zidarir {

inline constexpr char kDbMagic[8] = {'Z', 'Y', 'R', 'A', 'T', 'E', 'D', 'B'};
inline constexpr uint32_t kDbVersion = 1;
inline constexpr uint32_t kDbVersionExpressions = 2;
inline constexpr uint32_t kDbHeaderSize = 64;
inline constexpr uint32_t kDbSetSize = 8;
inline constexpr uint32_t kDbSlotSize = 8;
inline constexpr uint32_t kDbEmptySlot = 0xFFFFFFFFu;
inline constexpr size_t kDbMaxKey = 255;
inline constexpr size_t kDbMaxCategories = 4;

// Header fields: byte offsets of little-endian u32 values.
enum DbHeaderField : uint32_t {
    kHdrVersion = 8,
    kHdrHeaderSize = 12,
    kHdrFileSize = 16,
    kHdrSetCount = 20,
    kHdrSetsOffset = 24,
    kHdrRecordCount = 28,
    kHdrRecordsOffset = 32,
    kHdrRecordsSize = 36,
    kHdrSlotCount = 40,
    kHdrSlotsOffset = 44,
    kHdrDomainCount = 48,
    kHdrUrlCount = 52,
    kHdrExpressionsOffset = 56, // version 2; zero in version 1
    kHdrChecksum = 60,          // CRC-32 of the file with these four bytes left out
};

// Flags of a set: which credibility values its categories state.
enum : uint8_t { kSetHasLevel = 1, kSetHasScore = 2 };

// One category set, exactly as stored (8 bytes).
struct CategorySet {
    uint8_t count = 0; // 0..4
    uint8_t codes[kDbMaxCategories] = {};
    uint8_t level = 0;
    uint8_t score = 0;
    uint8_t flags = 0;

    bool operator==(const CategorySet &) const = default;
};
static_assert(sizeof(CategorySet) == kDbSetSize, "a set is stored as eight bytes");

inline uint32_t DbHash(std::string_view key)
{
    uint32_t hash = 2166136261u;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

// First slot of a hash in a table of slotCount slots.
inline uint32_t DbFirstSlot(uint32_t hash, uint32_t slotCount)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(hash) * slotCount) >> 32);
}

inline uint32_t ReadLe32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t ReadLe16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

} // namespace Zidarir
