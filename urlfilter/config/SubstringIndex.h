// The first of a sequence of texts that contains a short key as a plain
// substring. Built once per snapshot from its group texts, so that a lookup
// costs a binary search instead of a search through every text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CSubstringIndex {
public:
    static constexpr size_t kNone = SIZE_MAX;
    // Texts beyond this count are not indexed (Build refuses them).
    static constexpr size_t kMaxTexts = 0xFFFE;

    CSubstringIndex();
    virtual ~CSubstringIndex();

    // Indexes the texts in their order; false (and an empty index) when there
    // are more than kMaxTexts. The texts themselves are not kept.
    bool Build(const std::vector<std::string_view> &texts);
    // Keys the index answers for: up to two bytes.
    static bool Covers(std::string_view key) { return key.size() <= 2; }
    // Index of the first text that contains the key, as std::string::find
    // would say (an empty key is in every text); kNone when none. The key must
    // be covered.
    size_t Find(std::string_view key) const;

private:
    static constexpr uint16_t kNoText = 0xFFFF;

    size_t m_nTexts = 0;
    std::array<uint16_t, 256> m_aFirstByByte;
    // (two bytes << 16 | first text index), ascending by the two bytes.
    std::vector<uint32_t> m_vecFirstByPair;
};
