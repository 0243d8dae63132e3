// Binding of the debug library's entry points.
#include "ZyCommon/ZyDbgLibrary.h"

namespace ZyCommon::Library {

// Unloads while the entry-point members still exist. Passes no error pointer, as a destructor has
// no caller to report to.
ZyDbg::~ZyDbg()
{
    if (IsLoaded()) {
        Unload(nullptr);
    }
}

bool ZyDbg::OnLoadStateChanged(bool loaded, uint32_t *error)
{
    // Pointers from an earlier load must not survive, whether the library has just gone or is
    // about to be bound again.
    Clear();
    if (!loaded) {
        return true;
    }
    // The chain stops at the first failing bind: if the trace entry fails, the last three are not
    // tried, and the Clear() below drops the initialize pointer already bound.
    const bool bound = BindFunction(m_pfnInitialize, kZyDbgInitializeName, error) &&
                       BindFunction(m_pfnTrace, kZyDbgTraceName, error) &&
                       BindFunction(m_pfnGetDebugConfig, kZyDbgGetDebugConfigName, error) &&
                       BindFunction(m_pfnUninitialize, kZyDbgUninitializeName, error) &&
                       BindFunction(m_pfnSetDebugConfig, kZyDbgSetDebugConfigName, error);
    if (!bound) {
        Clear();
    }
    return bound;
}

void ZyDbg::Clear()
{
    m_pfnInitialize = nullptr;
    m_pfnTrace = nullptr;
    m_pfnGetDebugConfig = nullptr;
    m_pfnUninitialize = nullptr;
    m_pfnSetDebugConfig = nullptr;
}

} // namespace ZyCommon::Library
