// The compiled form of one list: each entry is filed under one literal key
// that every URL it matches must show (its exact site, the head or the tail of
// its site, or failing those its exact path or the head or tail of its path);
// entries with no such key form a residue that is walked. A question visits
// only the entries whose key the URL shows and matches each of them in full,
// so it answers exactly what a walk over all entries answers.
#pragma once

#include <cstdint>
#include <vector>

#include "url/AffixIndex.h"
#include "url/MatchingUrl.h"
#include "url/MatchingUrlRecord.h"

class CUrlListIndex {
public:
    CUrlListIndex();
    virtual ~CUrlListIndex();
    CUrlListIndex(CUrlListIndex &&) noexcept = default;
    CUrlListIndex &operator=(CUrlListIndex &&) noexcept = default;

    // Files the record stored at records[id]. Out of memory throws
    // std::bad_alloc; the index is then unchanged.
    void Add(const CMatchingUrlRecord &record, uint32_t id);

    // Whether some record of records matches the URL. Allocates nothing.
    bool AnyMatch(const std::vector<CMatchingUrlRecord> &records, const CMatchingUrl &url) const;

    // Entries that no key files (walked on every question).
    size_t ResidueSize() const noexcept { return m_lstResidue.size(); }

private:
    CAffixIndex m_siteWhole{CAffixIndex::AFFIX_WHOLE};
    CAffixIndex m_siteHead{CAffixIndex::AFFIX_PREFIX};
    CAffixIndex m_siteTail{CAffixIndex::AFFIX_SUFFIX};
    CAffixIndex m_pathWhole{CAffixIndex::AFFIX_WHOLE};
    CAffixIndex m_pathHead{CAffixIndex::AFFIX_PREFIX};
    CAffixIndex m_pathTail{CAffixIndex::AFFIX_SUFFIX};
    std::vector<uint32_t> m_lstResidue;
};
