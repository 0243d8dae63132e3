#include "engine/UrlListPair.h"

#include <new>
#include <string>

#include "url/PlainUrl.h"

namespace {

// Adds entry to black, and to tails when its path pattern has an end that a
// longer text does not keep.
bool AddSpelling(CMatchingUrlList &black, CMatchingUrlList &tails, std::string_view entry)
{
    if (!black.AddUrl(entry))
        return false;
    const CUrlWildCardMatch &path = black.GetRecords().back().GetPathMatch();
    return (!path.IsExact() && path.GetTail().empty()) || tails.AddUrl(entry);
}

} // namespace

bool CUrlListPair::AddToBlacklist(std::string_view entry)
{
    try {
        std::string bracketed;
        std::string bare;
        if (!AddSpelling(m_blackList, m_blackTailList, entry))
            return false;
        if (!PlainAddressEntry(entry, bracketed, bare))
            return true;
        return (bracketed.empty() || AddSpelling(m_blackList, m_blackTailList, bracketed)) &&
               (bare.empty() || AddSpelling(m_blackList, m_blackTailList, bare));
    } catch (const std::bad_alloc &) {
        return false;
    }
}
