// Literal keys of list patterns, found by hash: which keys are the whole text,
// a prefix of it or a suffix of it. A hit only names candidates; the caller
// still matches each candidate's patterns in full, so a hash collision can cost
// time but never change an answer.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class CAffixIndex {
public:
    enum EAffix : uint8_t {
        AFFIX_WHOLE,  // the key is the whole text
        AFFIX_PREFIX, // the text begins with the key
        AFFIX_SUFFIX, // the text ends with the key
    };

    explicit CAffixIndex(EAffix eAffix) : m_eAffix(eAffix) {}

    // Files id under key (not empty). Out of memory throws std::bad_alloc; the
    // index is then unchanged.
    void Insert(std::string_view key, uint32_t id);

    bool empty() const noexcept { return m_lstEntries.empty(); }

    // Calls visit(id) for every id whose key may be the whole, a prefix or a
    // suffix of text, as the index's kind says, until visit answers true.
    // Allocates nothing.
    template <typename Visit>
    bool AnyOf(std::string_view text, Visit &&visit) const
    {
        if (m_lstEntries.empty())
            return false;
        // Each question meets the filter here; only the few that pass it
        // take the hash and walk a slot.
        if (m_eAffix == AFFIX_WHOLE) {
            const size_t bytes = std::min(text.size(), kKeyBytes);
            return MayHold(EdgeWords(text, bytes, AFFIX_PREFIX), text.size()) &&
                   AnyInSlot(text, bytes, text.size(), AFFIX_PREFIX, visit);
        }
        for (const uint32_t length : m_lstLengths) {
            if (length > text.size())
                break;
            if (MayHold(EdgeWords(text, length, m_eAffix), length) &&
                AnyInSlot(text, length, length, m_eAffix, visit))
                return true;
        }
        return false;
    }

private:
    struct Slot {
        uint64_t qwHash;
        uint32_t dwLength;
        uint32_t dwFirst; // 1 + index of the slot's first entry; 0 for a free slot
    };
    struct Entry {
        uint32_t dwId;
        uint32_t dwNext; // 1 + index of the next entry with the same key; 0 ends
    };

    // A key is filed by at most this many of its bytes (the first ones, or the
    // last ones of a suffix; a whole key also by its length): a URL that shows
    // the key shows them too, and long entries cost no more than short ones.
    static constexpr size_t kKeyBytes = 64;
    static constexpr uint64_t kHashSeed = 14695981039346656037ull;
    // The hash of a key of length bytes is taken eight bytes at a time: whole
    // words from the front (from the back for a suffix), then, when length is
    // no multiple of eight, the last eight bytes of a prefix (the first eight
    // of a suffix), which overlap the whole words: one load and no branch for
    // all but the keys shorter than a word.
    static uint64_t Mix(uint64_t hash, uint64_t word)
    {
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        return hash ^ (hash >> 29);
    }
    static uint64_t Load(const char *bytes)
    {
        uint64_t word;
        std::memcpy(&word, bytes, sizeof(word));
        return word;
    }
    // Word index of the affix (index 0: the first eight bytes of a prefix, the
    // last eight of a suffix).
    static uint64_t WholeWord(std::string_view text, size_t index, EAffix eAffix)
    {
        return Load(text.data() +
                    (eAffix == AFFIX_SUFFIX ? text.size() - 8 * (index + 1) : 8 * index));
    }
    // The word that ends an affix of length bytes (length % 8 != 0): the eight
    // bytes at its far end, or a shorter affix alone in the low bytes of the
    // word (first byte lowest).
    static uint64_t LastWord(std::string_view text, size_t length, EAffix eAffix)
    {
        const size_t from = eAffix == AFFIX_SUFFIX ? text.size() - length : 0;
        if (length >= 8)
            return Load(text.data() + (eAffix == AFFIX_SUFFIX ? from : length - 8));
        static_assert(std::endian::native == std::endian::little);
        if (text.size() >= 8) {
            // One load of eight bytes around the affix.
            if (eAffix == AFFIX_SUFFIX)
                return Load(text.data() + text.size() - 8) >> (8 * (8 - length));
            return Load(text.data()) & ((uint64_t{1} << (8 * length)) - 1);
        }
        uint64_t word = 0;
        for (size_t i = 0; i < length; ++i)
            word |= uint64_t{static_cast<unsigned char>(text[from + i])} << (8 * i);
        return word;
    }
    // The hash of the affix of length bytes of text (length <= text.size()).
    static uint64_t HashOf(std::string_view text, size_t length, EAffix eAffix);
    size_t SlotOf(uint64_t hash, size_t length) const;
    static uint64_t Spread(uint64_t hash, size_t length)
    {
        return (hash ^ length) * 0x9E3779B97F4A7C15ull;
    }
    // The first and the last eight bytes of the affix of bytes bytes, folded
    // into one word (a shorter affix: its bytes): what the filter files a key
    // by, two loads where the hash walks every word.
    static uint64_t EdgeWords(std::string_view text, size_t bytes, EAffix eAffix)
    {
        if (bytes < 8)
            return LastWord(text, bytes, eAffix);
        const char *const first = text.data() + (eAffix == AFFIX_SUFFIX ? text.size() - bytes : 0);
        return Load(first) ^ std::rotl(Load(first + bytes - 8), 29);
    }
    // One bit of a key's edge words and length in a small filter: most texts
    // show no key, and most of their questions end at the filter before any
    // hash is taken.
    static constexpr size_t kFilterWords = 64;
    static size_t FilterBit(uint64_t edges, size_t length)
    {
        return static_cast<size_t>(Spread(edges, length) >> 52) % (kFilterWords * 64);
    }
    bool MayHold(uint64_t edges, size_t length) const
    {
        const size_t bit = FilterBit(edges, length);
        return (m_qwFilter[bit / 64] >> (bit % 64)) & 1;
    }
    void Grow();

    // The ids in the slot of the affix of bytes bytes of text, filed as length.
    template <typename Visit>
    bool AnyInSlot(std::string_view text, size_t bytes, size_t length, EAffix eAffix,
                   Visit &visit) const
    {
        const Slot &slot = m_lstSlots[SlotOf(HashOf(text, bytes, eAffix), length)];
        for (uint32_t e = slot.dwFirst; e != 0; e = m_lstEntries[e - 1].dwNext)
            if (visit(m_lstEntries[e - 1].dwId))
                return true;
        return false;
    }

    EAffix m_eAffix;
    std::vector<Slot> m_lstSlots;       // open addressing; a power of two, at most half full
    std::vector<Entry> m_lstEntries;    // chains of ids per key
    std::vector<uint32_t> m_lstLengths; // the key lengths present, ascending
    uint64_t m_qwFilter[kFilterWords] = {};
};
