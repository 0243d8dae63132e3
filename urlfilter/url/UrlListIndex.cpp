/*
 * Files each record id under one literal piece of its pattern, chosen in Add, and answers by fully
 * testing the records whose piece the URL shows, then the residue that has none. Ids are positions
 * in the records vector, so AnyMatch needs the vector in the same order as when the ids were
 * given.
 */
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
    // The strict comparison keeps the earlier row on a tie, so a site key wins over a path key of
    // equal length.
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
    // A found key proves just one piece of the pattern, so the whole record still has to match.
    const auto matches = [&](uint32_t id) { return records[id].IsMatch(url); };
    const std::string_view site = url.GetSite();
    const std::string_view path = url.GetPath();
    // One loop over the six, so that their one question is compiled in place.
    const struct {
        const CAffixIndex &index;
        std::string_view text;
    } questions[] = {{m_siteWhole, site}, {m_siteHead, site}, {m_siteTail, site},
                     {m_pathWhole, path}, {m_pathHead, path}, {m_pathTail, path}};
    for (const auto &question : questions)
        if (question.index.AnyOf(question.text, matches))
            return true;
    // These records have no literal text to look up, so they are tried one by one once no key has
    // settled the question.
    for (const uint32_t id : m_lstResidue)
        if (records[id].IsMatch(url))
            return true;
    return false;
}
