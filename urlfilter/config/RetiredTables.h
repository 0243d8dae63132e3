// The tables of deleted snapshots, freed later in one go. A snapshot is
// deleted at once when its last reference goes, often by a scan; freeing its
// thousands of table nodes there would cost that scan's thread a tenth of a
// millisecond. Its destructor hands the tables over instead (a few pointer
// moves), and the next load or ZypeExit frees them on its own thread.
#pragma once

#include <atomic>

#include "config/UrlFilterConfig.h"

class CRetiredTables {
public:
    // Takes over the tables of a snapshot that is being deleted; without the
    // memory for that, leaves them to be freed with it.
    static void Keep(CUrlFilterConfig &config) noexcept;
    // Frees every table kept so far.
    static void FreeAll() noexcept;

    virtual ~CRetiredTables();
    CRetiredTables(const CRetiredTables &) = delete;
    CRetiredTables &operator=(const CRetiredTables &) = delete;

private:
    explicit CRetiredTables(CUrlFilterConfig &config) noexcept;

    decltype(CUrlFilterConfig::m_mapCategories) m_mapCategories;
    decltype(CUrlFilterConfig::m_mapBlockGroups) m_mapBlockGroups;
    decltype(CUrlFilterConfig::m_mapPhishGroups) m_mapPhishGroups;
    decltype(CUrlFilterConfig::m_mapOtherGroups) m_mapOtherGroups;
    decltype(CUrlFilterConfig::m_lstGroupValues) m_lstGroupValues;
    decltype(CUrlFilterConfig::m_setExclusionExts) m_setExclusionExts;
    CRetiredTables *m_pNext = nullptr;

    // The tables kept, newest first.
    static std::atomic<CRetiredTables *> s_pKept;
};
