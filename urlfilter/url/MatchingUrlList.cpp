/*
 * Keeps the parsed entries of a list and the index over them in step: a record's position in the
 * vector is the id under which the index files it, so both are filled, exchanged and emptied
 * together.
 */
#include "url/MatchingUrlList.h"

#include <cstdint>
#include <new>
#include <utility>

CMatchingUrlList::CMatchingUrlList() noexcept = default;

CMatchingUrlList::CMatchingUrlList(CMatchingUrlList &&other) noexcept { Swap(other); }

CMatchingUrlList &CMatchingUrlList::operator=(CMatchingUrlList &&other) noexcept
{
    if (this != &other) {
        // Moving into a temporary empties this list first, so other ends up empty and the earlier
        // entries are freed at the closing brace.
        CMatchingUrlList old(std::move(*this));
        Swap(other);
    }
    return *this;
}

CMatchingUrlList::~CMatchingUrlList() = default;

bool CMatchingUrlList::AddUrl(const char *entry)
{
    return entry != nullptr && AddUrl(std::string_view(entry));
}

bool CMatchingUrlList::AddUrl(std::string_view entry)
{
    try {
        CMatchingUrlRecord record;
        if (!record.Parse(entry))
            return false;
        m_lstRecords.push_back(std::move(record));
        try {
            m_index.Add(m_lstRecords.back(), static_cast<uint32_t>(m_lstRecords.size() - 1));
        } catch (const std::bad_alloc &) {
            // Takes back the record that could not be filed, so the vector is as it was when the
            // call returns false.
            m_lstRecords.pop_back();
            throw;
        }
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool CMatchingUrlList::IsMatch(const CMatchingUrl &url) const
{
    return m_index.AnyMatch(m_lstRecords, url);
}

void CMatchingUrlList::RemoveAll() noexcept
{
    m_lstRecords.clear();
    m_index = CUrlListIndex();
}

void CMatchingUrlList::Swap(CMatchingUrlList &other) noexcept
{
    m_lstRecords.swap(other.m_lstRecords);
    std::swap(m_index, other.m_index);
}
