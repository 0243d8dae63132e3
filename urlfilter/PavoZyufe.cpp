#include "PavoZyufe.h"

#include <new>

#include "ZyCommon/DebugLog.h"

namespace {

constexpr char kLogSource[] = "PavoZyufe";
using ZyCommon::kLogLevelError;
using ZyCommon::kLogLevelInfo;

constexpr uint32_t kCmdPurge = 0x20E0000E;

// Created before and deleted after all scans (engine Init and Exit).
CPavoZyufe *g_pInstance = nullptr;

bool AllPlatformSlots(const ZypeHostParam *p)
{
    return p->fnPavoPluginInitialize != nullptr && p->fnPavoPluginUninitialize != nullptr &&
           p->QueryInterface != nullptr && p->ReleaseInterface != nullptr && p->CallFunc != nullptr;
}

bool IsFailure(uint32_t status)
{
    return (status & 0xC0000000u) == 0xC0000000u;
}

} // namespace

CPavoZyufe *CPavoZyufe::Instance()
{
    return g_pInstance;
}

int32_t CPavoZyufe::PavoInit(ZypeHostParam *hostParam)
{
    if (hostParam == nullptr)
        return ZYPE_E_INVALID_PARAM;
    if (g_pInstance != nullptr)
        return ZYPE_OK;
    g_pInstance = new (std::nothrow) CPavoZyufe;
    if (g_pInstance == nullptr)
        return ZYPE_E_FAIL;
    g_pInstance->m_pHostParam = hostParam;
    if (!AllPlatformSlots(hostParam)) {
        ZY_LOG(kLogLevelError, "IsPavoFuncReady = FALSE");
        return ZYPE_E_FAIL;
    }
    uint32_t pluginId = kPluginId;
    const int32_t r = hostParam->fnPavoPluginInitialize(&pluginId, 1);
    if (r < 0) {
        ZY_LOG(kLogLevelError, "fnPavoPluginInitialize failed, iRet = %d", static_cast<int>(r));
        return ZYPE_E_PLATFORM_INIT;
    }
    g_pInstance->m_bInitialized = 1;
    return ZYPE_OK;
}

void CPavoZyufe::PavoUninit()
{
    if (g_pInstance == nullptr)
        return;
    if (g_pInstance->m_bInitialized != 0) {
        uint32_t pluginId = kPluginId;
        g_pInstance->m_pHostParam->fnPavoPluginUninitialize(&pluginId, 1);
        g_pInstance->m_bInitialized = 0;
    }
    delete g_pInstance;
    g_pInstance = nullptr;
}

int32_t CPavoZyufe::PurgeRatingCache()
{
    CPavoZyufe *self = g_pInstance;
    if (self == nullptr || self->m_pHostParam == nullptr || !AllPlatformSlots(self->m_pHostParam))
        return ZYPE_E_FAIL;
    ZypeHostParam &host = *self->m_pHostParam;
    void *iface = host.QueryInterface(kPluginId, kInterfaceId);
    ZY_LOG(kLogLevelInfo, "PAVO QueryInterface, return = %p\n", iface);
    if (iface == nullptr)
        return ZYPE_OK;  // no interface: nothing to purge, no error
    unsigned char zeros[8] = {};
    const uint32_t status = host.CallFunc(iface, kCmdPurge, zeros, sizeof(zeros), nullptr, nullptr);
    host.ReleaseInterface(iface);
    ZY_LOG(kLogLevelInfo, "PAVO ReleaseInterface(%p)\n", iface);
    if (IsFailure(status)) {
        ZY_LOG(kLogLevelError, "Purge Failed (ErrCode=%d, 0X%X)", static_cast<int>(status),
               static_cast<unsigned>(status));
        return ZYPE_E_FAIL;
    }
    return ZYPE_OK;
}
