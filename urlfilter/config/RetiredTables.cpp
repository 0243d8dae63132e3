/*
 * Hands the tables of a dying snapshot to a lock-free, singly linked list and frees that list
 * later. Keep moves the tables into a heap node and pushes it onto s_pKept; FreeAll detaches the
 * whole list in one step and deletes the nodes. Both may run at the same time on different
 * threads.
 */
#include "config/RetiredTables.h"

#include <new>
#include <type_traits>
#include <utility>

std::atomic<CRetiredTables *> CRetiredTables::s_pKept{nullptr};

// Moving the tables allocates nothing and cannot fail.
static_assert(std::is_nothrow_move_constructible_v<decltype(CUrlFilterConfig::m_mapCategories)>);
static_assert(std::is_nothrow_move_constructible_v<decltype(CUrlFilterConfig::m_lstGroupValues)>);
static_assert(std::is_nothrow_move_constructible_v<decltype(CUrlFilterConfig::m_setExclusionExts)>);

CRetiredTables::CRetiredTables(CUrlFilterConfig &config) noexcept
    : m_mapCategories(std::move(config.m_mapCategories)),
      m_mapBlockGroups(std::move(config.m_mapBlockGroups)),
      m_mapPhishGroups(std::move(config.m_mapPhishGroups)),
      m_mapOtherGroups(std::move(config.m_mapOtherGroups)),
      m_lstGroupValues(std::move(config.m_lstGroupValues)),
      m_setExclusionExts(std::move(config.m_setExclusionExts))
{}

CRetiredTables::~CRetiredTables() = default;

void CRetiredTables::Keep(CUrlFilterConfig &config) noexcept
{
    // A snapshot that holds exclusion extensions alone is not kept; its own destructor frees them.
    if (config.m_mapCategories.empty() && config.m_lstGroupValues.empty() &&
        config.m_mapBlockGroups.empty() && config.m_mapPhishGroups.empty() &&
        config.m_mapOtherGroups.empty()) {
        return; // nothing worth keeping
    }
    CRetiredTables *kept = new (std::nothrow) CRetiredTables(config);
    // No constructor ran, so nothing was moved and the snapshot still owns its tables.
    if (kept == nullptr) {
        return;
    }
    kept->m_pNext = s_pKept.load(std::memory_order_relaxed);
    // A failed exchange writes the current head into m_pNext, so the retry needs no new load. The
    // release order pairs with the acquire in FreeAll, which therefore sees a finished node.
    while (!s_pKept.compare_exchange_weak(kept->m_pNext, kept, std::memory_order_release,
                                          std::memory_order_relaxed)) {
    }
}

void CRetiredTables::FreeAll() noexcept
{
    // Taking the whole list at once means that two callers cannot free the same node.
    CRetiredTables *kept = s_pKept.exchange(nullptr, std::memory_order_acquire);
    while (kept != nullptr) {
        CRetiredTables *next = kept->m_pNext;
        delete kept;
        kept = next;
    }
}
