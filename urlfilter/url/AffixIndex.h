// Literal keys of list patterns, found by hash: which keys are the whole text,
// a prefix of it or a suffix of it. A hit only names candidates; the caller
// still matches each candidate's patterns in full, so a hash collision can cost
// time but never change an answer.
#pragma once

#include <cstdint>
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
        if (m_eAffix == AFFIX_WHOLE)
            return AnyInSlot(Hash(text.substr(0, kKeyBytes), AFFIX_PREFIX), text.size(), visit);
        uint64_t hash = kHashSeed;
        size_t hashed = 0;
        for (const uint32_t length : m_lstLengths) {
            if (length > text.size())
                break;
            for (; hashed < length; ++hashed)
                hash = Step(hash, m_eAffix == AFFIX_PREFIX ? text[hashed]
                                                           : text[text.size() - 1 - hashed]);
            if (AnyInSlot(hash, length, visit))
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
    static uint64_t Step(uint64_t hash, char c)
    {
        return (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    // FNV-1a over the bytes, read backwards for a suffix.
    static uint64_t Hash(std::string_view text, EAffix eAffix);
    size_t SlotOf(uint64_t hash, size_t length) const;
    void Grow();

    template <typename Visit>
    bool AnyInSlot(uint64_t hash, size_t length, Visit &visit) const
    {
        const Slot &slot = m_lstSlots[SlotOf(hash, length)];
        for (uint32_t e = slot.dwFirst; e != 0; e = m_lstEntries[e - 1].dwNext)
            if (visit(m_lstEntries[e - 1].dwId))
                return true;
        return false;
    }

    EAffix m_eAffix;
    std::vector<Slot> m_lstSlots;       // open addressing; a power of two, at most half full
    std::vector<Entry> m_lstEntries;    // chains of ids per key
    std::vector<uint32_t> m_lstLengths; // the key lengths present, ascending
};
