/*
 * Answers which text first contains a key of one or two bytes, without keeping the texts. Build
 * records the lowest text index for each byte in a direct table and for each adjacent byte pair in
 * a sorted vector; Find reads the one or searches the other. Build must finish before other
 * threads call Find, since nothing here locks.
 */
#include "config/SubstringIndex.h"

#include <algorithm>

CSubstringIndex::CSubstringIndex() { m_aFirstByByte.fill(kNoText); }

CSubstringIndex::~CSubstringIndex() = default;

bool CSubstringIndex::Build(const std::vector<std::string_view> &texts)
{
    m_nTexts = 0;
    m_aFirstByByte.fill(kNoText);
    m_vecFirstByPair.clear();
    // The highest index is then 0xFFFD, which cannot be mistaken for kNoText.
    if (texts.size() > kMaxTexts)
        return false;

    // The first occurrence of every adjacent pair, in text order, carries the
    // lowest index; sorted by the pair afterwards.
    std::vector<bool> seen(0x10000, false);
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string_view text = texts[i];
        const auto index = static_cast<uint16_t>(i);
        for (size_t pos = 0; pos < text.size(); ++pos) {
            const auto first = static_cast<unsigned char>(text[pos]);
            if (m_aFirstByByte[first] == kNoText)
                m_aFirstByByte[first] = index;
            if (pos + 1 == text.size())
                continue;
            const uint32_t pair =
                static_cast<uint32_t>(first) << 8 | static_cast<unsigned char>(text[pos + 1]);
            if (!seen[pair]) {
                seen[pair] = true;
                // Pair "AB" first seen in text 3 is stored as 0x41420003, so sorting by value
                // sorts by pair.
                m_vecFirstByPair.push_back(pair << 16 | index);
            }
        }
    }
    std::sort(m_vecFirstByPair.begin(), m_vecFirstByPair.end());
    m_nTexts = texts.size();
    return true;
}

size_t CSubstringIndex::Find(std::string_view key) const
{
    uint16_t index = kNoText;
    if (key.empty()) {
        return m_nTexts != 0 ? 0 : kNone;
    } else if (key.size() == 1) {
        index = m_aFirstByByte[static_cast<unsigned char>(key[0])];
    } else if (key.size() == 2) {
        const uint32_t pair = static_cast<uint32_t>(static_cast<unsigned char>(key[0])) << 8 |
                              static_cast<unsigned char>(key[1]);
        // The search starts at the pair with index 0, the lowest value an entry of that pair can
        // have; for "AB" that is 0x41420000.
        const auto it =
            std::lower_bound(m_vecFirstByPair.begin(), m_vecFirstByPair.end(), pair << 16);
        if (it != m_vecFirstByPair.end() && (*it >> 16) == pair)
            index = static_cast<uint16_t>(*it & 0xFFFF);
    }
    // A key longer than two bytes also ends here as kNone, so callers must ask Covers first.
    return index == kNoText ? kNone : index;
}
