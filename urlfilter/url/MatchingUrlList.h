// A whitelist or a blacklist: URL patterns with '*' wildcards, asked whether a
// URL matches any of them.
//
// Every operation changes the list (a question moves the matching entry to the
// front), so the engine calls them all with its list lock held.
#pragma once

#include <cstddef>
#include <list>

#include "url/MatchingUrl.h"
#include "url/MatchingUrlRecord.h"

class CMatchingUrlList {
public:
    CMatchingUrlList() noexcept;
    CMatchingUrlList(CMatchingUrlList &&other) noexcept;
    CMatchingUrlList &operator=(CMatchingUrlList &&other) noexcept;
    CMatchingUrlList(const CMatchingUrlList &) = delete;
    CMatchingUrlList &operator=(const CMatchingUrlList &) = delete;
    virtual ~CMatchingUrlList();

    // Compiles the entry and appends it. False (nothing added) for a null,
    // empty or unparsable entry or when memory runs out; duplicates are kept.
    bool AddUrl(const char *entry);

    // Whether some entry matches the URL. The first matching entry moves to
    // the front, so frequently matched entries are found first; no match
    // leaves the order as it was. Allocates nothing.
    bool IsMatch(const CMatchingUrl &url);

    void RemoveAll() noexcept;

    // Exchanges the entries, so a list compiled aside can be put in place at once.
    void Swap(CMatchingUrlList &other) noexcept;

    size_t size() const noexcept { return m_lstRecords.size(); }
    bool empty() const noexcept { return m_lstRecords.empty(); }
    // The entries in their current order.
    const std::list<CMatchingUrlRecord> &GetRecords() const noexcept { return m_lstRecords; }

private:
    // Each node owns its record; reordering relinks nodes and never copies.
    std::list<CMatchingUrlRecord> m_lstRecords;
};
