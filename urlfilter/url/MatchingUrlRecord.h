// One list entry, compiled once when the list is loaded: a site pattern and a
// path pattern.
#pragma once

#include <string_view>

#include "url/MatchingUrl.h"
#include "url/UrlWildCardMatch.h"

class CMatchingUrlRecord {
public:
    CMatchingUrlRecord();
    CMatchingUrlRecord(const CMatchingUrlRecord &) = default;
    CMatchingUrlRecord(CMatchingUrlRecord &&) noexcept = default;
    CMatchingUrlRecord &operator=(const CMatchingUrlRecord &) = default;
    CMatchingUrlRecord &operator=(CMatchingUrlRecord &&) noexcept = default;
    virtual ~CMatchingUrlRecord();

    // Splits the entry like a URL (site up to the first '/' after the first
    // "://"); an entry without that '/' matches the root path "/" only, or any
    // path when it ends in '*' (the '*' then also extends the site). A bare
    // IPv6 host is put into its fixed form. False for a null or empty entry or
    // when memory runs out.
    bool Parse(const char *entry);
    // The entry as a text up to its end (a list buffer's field, read in place).
    bool Parse(std::string_view entry);

    // Site first; the path only when the site matches.
    bool IsMatch(const CMatchingUrl &url) const
    {
        return m_siteMatch.IsMatch(url.GetSite()) && m_pathMatch.IsMatch(url.GetPath());
    }

    const CUrlWildCardMatch &GetSiteMatch() const { return m_siteMatch; }
    const CUrlWildCardMatch &GetPathMatch() const { return m_pathMatch; }

private:
    CUrlWildCardMatch m_siteMatch;
    CUrlWildCardMatch m_pathMatch;
};
