#include "url/MatchingUrlList.h"

#include <new>
#include <utility>

CMatchingUrlList::CMatchingUrlList() noexcept = default;

CMatchingUrlList::CMatchingUrlList(CMatchingUrlList &&other) noexcept { Swap(other); }

CMatchingUrlList &CMatchingUrlList::operator=(CMatchingUrlList &&other) noexcept
{
    if (this != &other) {
        CMatchingUrlList old(std::move(*this));
        Swap(other);
    }
    return *this;
}

CMatchingUrlList::~CMatchingUrlList() = default;

bool CMatchingUrlList::AddUrl(const char *entry)
{
    try {
        // Compiled in a node of its own and linked in only when it parsed.
        std::list<CMatchingUrlRecord> node(1);
        if (!node.front().Parse(entry))
            return false;
        m_lstRecords.splice(m_lstRecords.end(), node);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool CMatchingUrlList::IsMatch(const CMatchingUrl &url)
{
    for (auto it = m_lstRecords.begin(); it != m_lstRecords.end(); ++it) {
        if (it->IsMatch(url)) {
            m_lstRecords.splice(m_lstRecords.begin(), m_lstRecords, it);
            return true;
        }
    }
    return false;
}

void CMatchingUrlList::RemoveAll() noexcept { m_lstRecords.clear(); }

void CMatchingUrlList::Swap(CMatchingUrlList &other) noexcept
{
    m_lstRecords.swap(other.m_lstRecords);
}
