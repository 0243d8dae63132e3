// What tests may ask of a snapshot list beyond its operations: how many
// snapshots it holds and the count of one of them, read under the list's lock.
// The list names this class its friend.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ZyCommon/Synchronize.h"
#include "engine/ConfigSnapshotList.h"

class SnapshotListProbe {
public:
    explicit SnapshotListProbe(ConfigSnapshotList &list) : list_(list) {}

    size_t Count() const
    {
        ZyCommon::Synchronize::SingleLock lock(&list_.m_cs);
        return list_.m_entries.size();
    }

    // UINT32_MAX when the list does not hold the snapshot.
    uint32_t RefCountOf(const CUrlFilterConfig *config) const
    {
        ZyCommon::Synchronize::SingleLock lock(&list_.m_cs);
        const auto it =
            std::find_if(list_.m_entries.begin(), list_.m_entries.end(),
                         [config](const auto &e) { return e->pConfig.get() == config; });
        return it == list_.m_entries.end() ? UINT32_MAX : (*it)->refCount;
    }

    // The list's own operations, so that a test holds one object.
    CUrlFilterConfig *GetConfig() const { return list_.GetConfig(); }
    bool ReleaseConfig(const CUrlFilterConfig *config) const { return list_.ReleaseConfig(config); }

private:
    ConfigSnapshotList &list_;
};
