// The debug library ZyQelDbg.dll and its five entry points.
#pragma once

#include <cstdint>

#include "ZyCommon/Library.h"
#include "ZyQelDbg.h"

namespace ZyCommon::Library {

class ZyDbg : public Wrapper {
public:
    ZyDbg() = default;
    ~ZyDbg() override;

    PFN_ZyDbgInitialize m_pfnInitialize = nullptr;
    PFN_ZyDbgTrace m_pfnTrace = nullptr;
    PFN_ZyDbgGetDebugConfig m_pfnGetDebugConfig = nullptr;
    PFN_ZyDbgUninitialize m_pfnUninitialize = nullptr;
    PFN_ZyDbgSetDebugConfig m_pfnSetDebugConfig = nullptr;

protected:
    // Binds all five by name (any one missing fails the load) or clears them.
    bool OnLoadStateChanged(bool loaded, uint32_t *error) override;

private:
    void Clear();
};

} // namespace ZyCommon::Library
