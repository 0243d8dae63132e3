// What tests may see of an engine object beyond its public operations: its
// snapshot list (to be asked through a SnapshotListProbe). The engine names
// this class its friend.
#pragma once

#include "engine/ConfigSnapshotList.h"
#include "engine/UrlFilterEngine.h"

struct EngineTestAccess {
    static ConfigSnapshotList &Snapshots(CUrlFilterEngine &engine) { return engine.m_configs; }
};
