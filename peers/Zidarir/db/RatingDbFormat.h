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
//   filter   filterBlocks x 64 bytes from the next multiple of 64 after the
//            slots: a blocked Bloom filter of the names' hashes (DbFilterBits),
//            about one byte per name, small enough to stay in the processor's
//            caches; a name whose bits are not all set is not stored.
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
inline constexpr uint32_t kDbHeaderSize = 64;
inline constexpr uint32_t kDbSetSize = 8;
inline constexpr uint32_t kDbSlotSize = 8;
inline constexpr uint32_t kDbFilterBlockSize = 64;
inline constexpr uint32_t kDbFilterBitsPerName = 6;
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
    kHdrFilterBlocks = 56,
    kHdrChecksum = 60, // CRC-32 of the file with these four bytes left out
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

// The filter block and the six bit positions (0..511) of a name's hash.
struct DbFilterBits {
    uint32_t block;
    uint16_t bits[kDbFilterBitsPerName];
};

inline DbFilterBits DbFilterBitsOf(uint32_t hash, uint32_t blockCount)
{
    uint64_t mixed = hash + 0x9E3779B97F4A7C15ull;
    mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ull;
    mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBull;
    mixed ^= mixed >> 31;
    DbFilterBits out;
    out.block = DbFirstSlot(static_cast<uint32_t>(mixed >> 32), blockCount);
    for (uint32_t i = 0; i < kDbFilterBitsPerName; ++i)
        out.bits[i] = static_cast<uint16_t>((mixed >> (5 * i)) & 511);
    return out;
}

// Where the filter starts: the first multiple of 64 at or after the slots' end.
inline uint64_t DbFilterOffset(uint64_t slotsEnd)
{
    return (slotsEnd + kDbFilterBlockSize - 1) & ~uint64_t(kDbFilterBlockSize - 1);
}

inline uint32_t ReadLe32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint16_t ReadLe16(const unsigned char *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

} // namespace Zidarir
