#include "url/UrlListIndex.h"

#include <string>

CUrlListIndex::CUrlListIndex() = default;

CUrlListIndex::~CUrlListIndex() = default;

void CUrlListIndex::Add(const CMatchingUrlRecord &record, uint32_t id)
{
    const CUrlWildCardMatch &site = record.GetSiteMatch();
    const CUrlWildCardMatch &path = record.GetPathMatch();
    if (site.IsExact()) {
        m_siteWhole.Insert(site.GetHead(), id);
        return;
    }
    if (path.IsExact() && site.GetHead().size() <= 8 && site.GetTail().empty()) {
        // A site such as "http://" or "*" says little; an exact path says much.
        m_pathWhole.Insert(path.GetHead(), id);
        return;
    }
    // Otherwise the longest literal key: the longer, the fewer URLs show it.
    struct Key {
        CAffixIndex *pIndex;
        const std::string *pText;
    };
    const Key keys[] = {{&m_siteTail, &site.GetTail()},
                        {&m_siteHead, &site.GetHead()},
                        {&m_pathWhole, path.IsExact() ? &path.GetHead() : nullptr},
                        {&m_pathTail, &path.GetTail()},
                        {&m_pathHead, path.IsExact() ? nullptr : &path.GetHead()}};
    const Key *best = nullptr;
    for (const Key &key : keys)
        if (key.pText != nullptr && !key.pText->empty() &&
            (best == nullptr || key.pText->size() > best->pText->size()))
            best = &key;
    if (best != nullptr)
        best->pIndex->Insert(*best->pText, id);
    else
        m_lstResidue.push_back(id);
}

bool CUrlListIndex::AnyMatch(const std::vector<CMatchingUrlRecord> &records,
                             const CMatchingUrl &url) const
{
    const auto matches = [&](uint32_t id) { return records[id].IsMatch(url); };
    const std::string &site = url.GetSite();
    const std::string &path = url.GetPath();
    if (m_siteWhole.AnyOf(site, matches) || m_siteHead.AnyOf(site, matches) ||
        m_siteTail.AnyOf(site, matches) || m_pathWhole.AnyOf(path, matches) ||
        m_pathHead.AnyOf(path, matches) || m_pathTail.AnyOf(path, matches))
        return true;
    for (const uint32_t id : m_lstResidue)
        if (records[id].IsMatch(url))
            return true;
    return false;
}
