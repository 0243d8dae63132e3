#include "engine/ConfigSnapshotList.h"

#include <algorithm>

#include "ZyPort/Module.h"
#include "ZyPort/Sync.h"
#include "config/UrlFilterConfig.h"

using ZyCommon::Synchronize::SingleLock;

CRefCtlObject::CRefCtlObject(std::unique_ptr<CUrlFilterConfig> config) : pConfig(std::move(config))
{}

CRefCtlObject::~CRefCtlObject() = default;

ConfigSnapshotList::ConfigSnapshotList() = default;

ConfigSnapshotList::~ConfigSnapshotList()
{
    // The system stopped the other threads wherever they were, perhaps inside
    // the lock: the process ends without ZypeExit, and nothing is waited for.
    if (ZyPort::IsProcessEnding()) {
        for (auto &entry : m_entries) {
            static_cast<void>(entry.release());
        }
        return;
    }
    SingleLock lock(&m_cs);
    DeleteAll();
}

void ConfigSnapshotList::AddConfig(std::unique_ptr<CUrlFilterConfig> config)
{
    auto entry = std::make_unique<CRefCtlObject>(std::move(config));
    SingleLock lock(&m_cs);
    m_entries.push_back(std::move(entry));
    // A load whose later steps fail keeps its snapshot without anyone taking
    // a reference: the older unreferenced ones go now, as after a release.
    SweepUnreferenced();
    m_pNewest.store(m_entries.back()->pConfig.get(), std::memory_order_release);
}

CUrlFilterConfig *ConfigSnapshotList::GetConfig()
{
    SingleLock lock(&m_cs);
    if (m_entries.empty())
        return nullptr;
    CRefCtlObject &newest = *m_entries.back();
    ++newest.refCount;
    return newest.pConfig.get();
}

bool ConfigSnapshotList::ReleaseConfig(const CUrlFilterConfig *config)
{
    if (config == nullptr)
        return false;
    SingleLock lock(&m_cs);
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [config](const auto &e) { return e->pConfig.get() == config; });
    if (it == m_entries.end())
        return false;
    --(*it)->refCount;
    if ((*it)->refCount == 0)
        SweepUnreferenced();
    return true;
}

void ConfigSnapshotList::SweepUnreferenced()
{
    if (m_entries.size() < 2)
        return;
    // Oldest first, as many rounds as there are older entries; the newest is
    // never deleted here.
    const size_t rounds = m_entries.size() - 1;
    for (size_t round = 0; round < rounds; ++round) {
        auto last = std::prev(m_entries.end());
        auto victim =
            std::find_if(m_entries.begin(), last, [](const auto &e) { return e->refCount == 0; });
        if (victim == last)
            break;
        m_entries.erase(victim);
    }
}

bool ConfigSnapshotList::AnyReferenced() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const auto &e) { return e->refCount != 0; });
}

bool ConfigSnapshotList::WaitAndDeleteAll(uint32_t intervalMs)
{
    {
        SingleLock lock(&m_cs);
        if (m_entries.empty()) {
            DeleteAll();
            return false;
        }
    }
    // An event that nobody signals: it only serves to sleep.
    ZyPort::Event sleeper;
    if (!sleeper.IsValid())
        return false;
    for (;;) {
        {
            SingleLock lock(&m_cs);
            if (!AnyReferenced())
                break;
        }
        if (sleeper.Wait(intervalMs) != ZyPort::Event::WaitResult::Timeout) {
            SingleLock lock(&m_cs);
            DeleteAll();
            return false;
        }
    }
    SingleLock lock(&m_cs);
    DeleteAll();
    return true;
}

void ConfigSnapshotList::DeleteAll()
{
    m_pNewest.store(nullptr, std::memory_order_release);
    m_entries.clear();
}
