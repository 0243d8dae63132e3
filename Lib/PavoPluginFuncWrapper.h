// Holder of one interface of the host's plug-in platform: takes it from
// QueryInterface at construction, logs every command sent through it, keeps
// the status of the last one, and gives the interface back on request.
#pragma once

#include <cstdint>

#include "ZypeUrlF.h"

class PavoPluginFuncWrapper {
public:
    // Result codes of CallFunc.
    static constexpr int32_t kCallFailed = -1;  // the status has its top bit set
    static constexpr int32_t kNoInterface = -5; // nothing to call through

    // platformBlock: the address of slot 10 of the host block (the five platform
    // entry points in slot order), or null for a holder without an interface.
    PavoPluginFuncWrapper(const void *platformBlock, uint32_t pluginId, uint32_t interfaceId);
    // Gives back an interface that was not released explicitly.
    ~PavoPluginFuncWrapper();
    PavoPluginFuncWrapper(const PavoPluginFuncWrapper &) = delete;
    PavoPluginFuncWrapper &operator=(const PavoPluginFuncWrapper &) = delete;

    // Gives the interface back (once; the holder is then without one).
    void ReleaseInterface();
    // 0 when the platform's status has its top bit clear, -1 when set, -5 when
    // there is no interface or no CallFunc entry (nothing is called then).
    int32_t CallFunc(uint32_t command, void *input, uint32_t inputSize, void *output,
                     uint32_t *outputSize);

    void *Interface() const { return m_pInterface; }
    uint32_t LastStatus() const { return m_dwLastStatus; }

private:
    ZypePavoQueryInterfaceFn m_pfnQueryInterface = nullptr;
    ZypePavoReleaseInterfaceFn m_pfnReleaseInterface = nullptr;
    ZypePavoCallFuncFn m_pfnCallFunc = nullptr;
    uint32_t m_dwPluginId;
    uint32_t m_dwInterfaceId;
    void *m_pInterface = nullptr;
    uint32_t m_dwLastStatus = 0;
};
