/*
 * Files keys by hash for AnyOf in the header. Insert cuts a key to its filed bytes, makes room,
 * then links the id into the key's slot and sets its filter bit. HashOf and SlotOf serve both
 * filing and lookup, so a change to either must suit both. The keys themselves are not stored: a
 * slot knows only hash and length.
 */
#include "url/AffixIndex.h"

#include <algorithm>

uint64_t CAffixIndex::HashOf(std::string_view text, size_t length, EAffix eAffix)
{
    uint64_t hash = kHashSeed;
    for (size_t word = 0; word < length / 8; ++word)
        hash = Mix(hash, WholeWord(text, word, eAffix));
    // A 13-byte prefix takes bytes 0 to 7, then bytes 5 to 12.
    return length % 8 == 0 ? hash : Mix(hash, LastWord(text, length, eAffix));
}

size_t CAffixIndex::SlotOf(uint64_t hash, size_t length) const
{
    const size_t mask = m_lstSlots.size() - 1;
    const uint64_t mixed = Spread(hash, length);
    size_t i = static_cast<size_t>(mixed >> 32) & mask;
    // Ends because Insert keeps at least half the slots free; the table must not be empty.
    while (m_lstSlots[i].dwFirst != 0 &&
           (m_lstSlots[i].qwHash != hash || m_lstSlots[i].dwLength != length))
        i = (i + 1) & mask;
    return i;
}

void CAffixIndex::Grow()
{
    std::vector<Slot> old(std::max<size_t>(16, m_lstSlots.size() * 2), Slot{0, 0, 0});
    old.swap(m_lstSlots);
    for (const Slot &slot : old)
        if (slot.dwFirst != 0)
            m_lstSlots[SlotOf(slot.qwHash, slot.dwLength)] = slot;
}

void CAffixIndex::Insert(std::string_view key, uint32_t id)
{
    const auto length = static_cast<uint32_t>(
        m_eAffix == AFFIX_WHOLE ? key.size() : std::min(key.size(), kKeyBytes));
    if (m_eAffix == AFFIX_SUFFIX)
        key = key.substr(key.size() - length);
    else
        key = key.substr(0, kKeyBytes);
    // Everything that can throw comes before the first change.
    const auto where = std::lower_bound(m_lstLengths.begin(), m_lstLengths.end(), length);
    const bool newLength = where == m_lstLengths.end() || *where != length;
    std::vector<uint32_t> lengths;
    if (newLength) {
        lengths.reserve(m_lstLengths.size() + 1);
        lengths.assign(m_lstLengths.begin(), where);
        lengths.push_back(length);
        lengths.insert(lengths.end(), where, m_lstLengths.end());
    }
    // With 16 slots, the ninth entry gives 18 > 16 and doubles them.
    if ((m_lstEntries.size() + 1) * 2 > m_lstSlots.size())
        Grow();
    if (m_lstEntries.size() == m_lstEntries.capacity())
        m_lstEntries.reserve(std::max<size_t>(16, m_lstEntries.capacity() * 2));

    if (newLength)
        m_lstLengths.swap(lengths);
    // A whole key is hashed as a prefix, just as AnyOf asks for it.
    const EAffix eAffix = m_eAffix == AFFIX_SUFFIX ? AFFIX_SUFFIX : AFFIX_PREFIX;
    const uint64_t hash = HashOf(key, key.size(), eAffix);
    Slot &slot = m_lstSlots[SlotOf(hash, length)];
    // The newest id heads the chain, so it is visited first.
    m_lstEntries.push_back(Entry{id, slot.dwFirst});
    slot = Slot{hash, length, static_cast<uint32_t>(m_lstEntries.size())};
    const size_t bit = FilterBit(EdgeWords(key, key.size(), eAffix), length);
    m_qwFilter[bit / 64] |= uint64_t{1} << (bit % 64);
}
