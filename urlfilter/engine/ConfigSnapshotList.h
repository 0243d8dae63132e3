// The reference-counted list of configuration snapshots: the newest entry is the
// current configuration; older ones live while a context still holds them.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "ZyCommon/Synchronize.h"

class CUrlFilterConfig;

// One entry of the snapshot list.
class CRefCtlObject {
public:
    explicit CRefCtlObject(std::unique_ptr<CUrlFilterConfig> config);
    virtual ~CRefCtlObject();
    CRefCtlObject(const CRefCtlObject &) = delete;
    CRefCtlObject &operator=(const CRefCtlObject &) = delete;

    uint32_t refCount = 0;
    std::unique_ptr<CUrlFilterConfig> pConfig;
};

class ConfigSnapshotList {
public:
    ConfigSnapshotList();
    virtual ~ConfigSnapshotList();
    ConfigSnapshotList(const ConfigSnapshotList &) = delete;
    ConfigSnapshotList &operator=(const ConfigSnapshotList &) = delete;

    // Appends a new entry with count 0; it becomes the current snapshot, and
    // the older unreferenced snapshots are deleted.
    // Throws std::bad_alloc when the entry cannot be made (the config is then freed).
    void AddConfig(std::unique_ptr<CUrlFilterConfig> config);
    // Takes a reference on the newest snapshot; null when the list is empty.
    CUrlFilterConfig *GetConfig();
    // Whether config is the newest snapshot, without the lock: a caller that
    // holds a reference on it learns that GetConfig would give it back.
    bool IsNewest(const CUrlFilterConfig *config) const noexcept
    {
        return config != nullptr && m_pNewest.load(std::memory_order_acquire) == config;
    }
    // Drops a reference; deletes unreferenced older snapshots. False when unknown.
    bool ReleaseConfig(const CUrlFilterConfig *config);
    // Waits, polling every interval ms, until nothing is referenced, then deletes all.
    bool WaitAndDeleteAll(uint32_t intervalMs);

private:
    // Tests count the snapshots through it (tests/support/SnapshotListProbe.h).
    friend class SnapshotListProbe;

    void DeleteAll(); // with the lock held
    // Deletes the unreferenced entries except the newest; with the lock held.
    void SweepUnreferenced();
    bool AnyReferenced() const;

    ZyCommon::Synchronize::CriticalSection m_cs;
    std::list<std::unique_ptr<CRefCtlObject>> m_entries;
    std::atomic<const CUrlFilterConfig *> m_pNewest{nullptr}; // set with m_cs held
};
