// The binding of the host's plug-in platform (platform mode): set-up at engine
// start, release at exit, and the purge of the rating cache.
#pragma once

#include <cstdint>

#include "ZypeUrlF.h"

class CPavoZyufe {
public:
    static constexpr uint32_t kPluginId = 10005;
    static constexpr uint32_t kInterfaceId = 100052;

    virtual ~CPavoZyufe() = default;

    static int32_t PavoInit(ZypeHostParam *hostParam);
    static void PavoUninit();
    static CPavoZyufe *Instance();
    static int32_t PurgeRatingCache();

    ZypeHostParam *m_pHostParam = nullptr;
    uint32_t m_bInitialized = 0;

private:
    CPavoZyufe() = default;
};
