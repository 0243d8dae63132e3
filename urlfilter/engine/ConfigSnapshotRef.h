// One counted reference on the newest configuration snapshot, taken on
// construction and given back when the scope ends, also when it is left by an
// exception. A reference that a scan context keeps is handed over with Detach.
#pragma once

#include "engine/ConfigSnapshotList.h"

class CUrlFilterConfig;

class CConfigSnapshotRef {
public:
    explicit CConfigSnapshotRef(ConfigSnapshotList &list)
        : m_list(list), m_pConfig(list.GetConfig())
    {}
    virtual ~CConfigSnapshotRef()
    {
        if (m_pConfig != nullptr)
            m_list.ReleaseConfig(m_pConfig);
    }
    CConfigSnapshotRef(const CConfigSnapshotRef &) = delete;
    CConfigSnapshotRef &operator=(const CConfigSnapshotRef &) = delete;

    // The snapshot; null when the list was empty.
    CUrlFilterConfig *Get() const { return m_pConfig; }
    // The caller now owns the reference and gives it back itself.
    CUrlFilterConfig *Detach()
    {
        CUrlFilterConfig *config = m_pConfig;
        m_pConfig = nullptr;
        return config;
    }

private:
    ConfigSnapshotList &m_list;
    CUrlFilterConfig *m_pConfig;
};
