/*
 * Binds the engine to the host's plug-in platform through one process-wide instance that keeps the
 * host's parameter block and a flag for a completed set-up. PavoInit has to run before contexts
 * are created and PavoUninit after the last scan, because creation and purging read the instance
 * without a lock. A purge borrows a platform interface for one call and gives it back.
 * Content-scan state lives in each context and is ended when that context is deleted.
 */
#include "platform/PavoZyufe.h"
#include "ZypePlatform.h"

#include <new>

#include "ZyCommon/DebugLog.h"
#include "config/UrlFilterConfig.h"
#include "platform/PavoZyufeCtx.h"

namespace {

constexpr char kLogSource[] = "PavoZyufe";
using ZyCommon::kLogLevelError;
using ZyCommon::kLogLevelInfo;

constexpr uint32_t kContentScanSubType = 4;

// Created before and deleted after all scans (engine Init and Exit).
CPavoZyufe *g_pInstance = nullptr;

} // namespace

bool CPavoZyufe::IsPavoFuncReady(const ZypeHostParam *p)
{
    // pfnNotifyError is not part of this test, so CreateContext checks it separately before
    // calling it.
    return p != nullptr && p->fnPavoPluginInitialize != nullptr &&
           p->fnPavoPluginUninitialize != nullptr && p->QueryInterface != nullptr &&
           p->ReleaseInterface != nullptr && p->CallFunc != nullptr;
}

CPavoZyufe *CPavoZyufe::Instance() { return g_pInstance; }

int32_t CPavoZyufe::PavoInit(ZypeHostParam *hostParam)
{
    if (hostParam == nullptr)
        return ZYPE_E_INVALID_PARAM;
    if (g_pInstance != nullptr)
        return ZYPE_OK;
    g_pInstance = new (std::nothrow) CPavoZyufe;
    if (g_pInstance == nullptr)
        return ZYPE_E_FAIL;
    // The pointer is borrowed, not copied: the host's block must stay valid until PavoUninit,
    // which calls through it.
    g_pInstance->m_pHostParam = hostParam;
    if (!IsPavoFuncReady(hostParam)) {
        ZY_LOG(kLogLevelError, "IsPavoFuncReady = FALSE");
        return ZYPE_E_FAIL;
    }
    uint32_t pluginId = ZYUFE_PLUGIN_ID;
    const int32_t r = hostParam->fnPavoPluginInitialize(&pluginId, 1);
    // Only a negative result is a failure; zero and positive results both count as set up.
    if (r < 0) {
        ZY_LOG(kLogLevelError, "fnPavoPluginInitialize failed, iRet = %d", static_cast<int>(r));
        return ZYPE_E_PLATFORM_INIT;
    }
    // Set only after the plug-in has started, so PavoUninit makes the matching uninitialize call
    // only for a start that succeeded.
    g_pInstance->m_bInitialized = 1;
    return ZYPE_OK;
}

void CPavoZyufe::PavoUninit()
{
    if (g_pInstance == nullptr)
        return;
    if (g_pInstance->m_bInitialized != 0) {
        uint32_t pluginId = ZYUFE_PLUGIN_ID;
        g_pInstance->m_pHostParam->fnPavoPluginUninitialize(&pluginId, 1);
        g_pInstance->m_bInitialized = 0;
    }
    delete g_pInstance;
    g_pInstance = nullptr;
}

int32_t CPavoZyufe::PurgeRatingCache()
{
    CPavoZyufe *self = g_pInstance;
    if (self == nullptr || self->m_pHostParam == nullptr || !IsPavoFuncReady(self->m_pHostParam))
        return ZYPE_E_FAIL;
    ZypeHostParam &host = *self->m_pHostParam;
    void *iface = host.QueryInterface(ZYUFE_PLUGIN_ID, ZYUFE_INTERFACE_ID);
    ZY_LOG(kLogLevelInfo, "PAVO QueryInterface, return = %p\n", iface);
    if (iface == nullptr)
        return ZYPE_OK; // no interface: nothing to purge, no error
    unsigned char zeros[8] = {};
    const uint32_t status =
        host.CallFunc(iface, ZYUFE_UF_PURGE, zeros, sizeof(zeros), nullptr, nullptr);
    // Given back before the status is judged, so a failed purge does not keep the interface.
    host.ReleaseInterface(iface);
    ZY_LOG(kLogLevelInfo, "PAVO ReleaseInterface(%p)\n", iface);
    // One top bit alone is no failure: 0x80000001 passes as success, 0xC0000001 does not.
    if (IsPlatformFailure(status)) {
        ZY_LOG(kLogLevelError, "Purge Failed (ErrCode=%d, 0X%X)", static_cast<int>(status),
               static_cast<unsigned>(status));
        return ZYPE_E_FAIL;
    }
    return ZYPE_OK;
}

// On a null return the snapshot's reference has not been released here, so it is still the
// caller's to release.
CUrlFilterContext *CPavoZyufe::CreateContext(uint32_t protocol, uint32_t subType,
                                             CUrlFilterConfig *snapshot)
{
    ZY_LOG(kLogLevelInfo, "CPavoZyufe::CreateContext (protocol = %d, subType = %d)",
           static_cast<int>(protocol), static_cast<int>(subType));
    if (snapshot == nullptr) {
        ZY_LOG(kLogLevelError, "config is NULL");
        return nullptr;
    }
    CPavoZyufe *self = g_pInstance;
    if (self == nullptr) {
        ZY_LOG(kLogLevelError, "CPavoZyufe::CreateContext: the platform binding is not set up");
        return nullptr;
    }
    auto *context = new (std::nothrow) CPavoZyufeCtx(self->m_pHostParam, snapshot, protocol);
    if (context == nullptr) {
        if (self->m_pHostParam != nullptr && self->m_pHostParam->pfnNotifyError != nullptr)
            self->m_pHostParam->pfnNotifyError(0, ZYPE_MODULE_ID, ZYPE_E_NO_MEMORY);
        ZY_LOG(kLogLevelInfo, "can not create context");
        return nullptr;
    }
    // Fixed by the sub-type at creation: 4 turns content scanning on; with another value
    // AddContent and ContentScan return ZYPE_OK without reaching the platform.
    context->m_bContentScan = subType == kContentScanSubType ? 1 : 0;
    ZY_LOG(kLogLevelInfo, "CPavoZyufe::CreateContext (ctx = 0x%p)", static_cast<void *>(context));
    return context;
}

void CPavoZyufe::DeleteContext(CUrlFilterContext *context)
{
    // The platform's content-scan context has to end first, since its handle is lost once the
    // object is destroyed.
    if (CPavoZyufeCtx *pavo = CPavoZyufeCtx::From(context))
        pavo->DeleteCsCtx();
    delete context;
}

void CPavoZyufe::ClearRequestState(CUrlFilterContext &context)
{
    if (CPavoZyufeCtx *pavo = CPavoZyufeCtx::From(&context))
        pavo->ClearRequestState();
}
