// A whitelist or a blacklist: URL patterns with '*' wildcards, asked whether a
// URL matches any of them.
//
// Each added entry is compiled into the list's index at once, so a question
// visits only the entries whose literal key the URL shows (url/UrlListIndex.h)
// and answers what a walk over every entry answers. A question changes
// nothing: once filled, a list may be asked from many threads at once without
// a lock. Filling it is the loader's business, on a list no one asks yet.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "url/MatchingUrl.h"
#include "url/MatchingUrlRecord.h"
#include "url/UrlListIndex.h"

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
    bool AddUrl(std::string_view entry);

    // Whether some entry matches the URL. Allocates nothing.
    bool IsMatch(const CMatchingUrl &url) const;

    void RemoveAll() noexcept;

    // Exchanges the entries, so a list compiled aside can be put in place at once.
    void Swap(CMatchingUrlList &other) noexcept;

    size_t size() const noexcept { return m_lstRecords.size(); }
    bool empty() const noexcept { return m_lstRecords.empty(); }
    // The entries in the order of addition.
    const std::vector<CMatchingUrlRecord> &GetRecords() const noexcept { return m_lstRecords; }
    const CUrlListIndex &GetIndex() const noexcept { return m_index; }

private:
    std::vector<CMatchingUrlRecord> m_lstRecords;
    CUrlListIndex m_index; // files every record by its position in m_lstRecords
};
