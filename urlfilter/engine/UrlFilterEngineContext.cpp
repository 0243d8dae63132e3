// Scan contexts: creation pins the current snapshot, freeing releases it.
#include <new>

#include "ZyCommon/DebugLog.h"
#include "config/UrlFilterConfig.h"
#include "engine/ConfigSnapshotRef.h"
#include "engine/UrlFilterContext.h"
#include "engine/UrlFilterEngine.h"
#include "platform/PavoZyufe.h"

namespace {
constexpr char kLogSource[] = "UrlFilterEngine";
using ZyCommon::kLogLevelError;
} // namespace

ZypxContext CUrlFilterEngine::CreateContext(const ZypeContextParam *param)
{
    if (param == nullptr) {
        ZY_LOG(kLogLevelError, "Invalid parameter passed to ZypeCreateContext()");
        NotifyError(0, ZYPE_E_INVALID_PARAM);
        return ZYPX_INVALID_CONTEXT;
    }
    // The reload logs and notifies the host itself.
    if (param->reload != 0 && ReloadConfiguration() != ZYPE_OK)
        return ZYPX_INVALID_CONTEXT;

    int32_t failure;
    {
        // The new context keeps the reference; a failure gives it back.
        CConfigSnapshotRef config(m_configs);
        if (config.Get() == nullptr) {
            ZY_LOG(kLogLevelError, "Failed to get config object");
            NotifyError(0, ZYPE_E_FAIL);
            return ZYPX_INVALID_CONTEXT;
        }

        if (IsPlatformMode()) {
            // Contexts of platform mode carry content-scan state; the platform binding
            // makes them (and logs its own lines).
            CUrlFilterContext *context =
                CPavoZyufe::CreateContext(param->protocol, param->subType, config.Get());
            if (context != nullptr) {
                config.Detach();
                return context;
            }
            ZY_LOG(kLogLevelError,
                   "CUrlFilterEngine::CreateContext: In PAVO mode, failed to create context");
            failure = ZYPE_E_FAIL;
        } else {
            auto *context = new (std::nothrow) CUrlFilterContext(config.Get(), param->protocol);
            if (context != nullptr) {
                config.Detach();
                return context;
            }
            ZY_LOG(kLogLevelError, "No memory for creating context");
            failure = ZYPE_E_NO_MEMORY;
        }
    }
    NotifyError(0, failure);
    return ZYPX_INVALID_CONTEXT;
}

int32_t CUrlFilterEngine::FreeContext(ZypxContext handle)
{
    if (handle == ZYPX_INVALID_CONTEXT) {
        ZY_LOG(kLogLevelError, "Scan context passed to ZypeFreeContext() is ZYPX_INVALID_CONTEXT");
        NotifyError(0, ZYPE_E_INVALID_PARAM);
        return ZYPE_E_INVALID_PARAM;
    }
    auto *context = static_cast<CUrlFilterContext *>(handle);
    if (context->m_pConfig == nullptr) {
        ZY_LOG(kLogLevelError, "Invalid config passed to ZypeFreeContext()");
        NotifyError(0, ZYPE_E_INVALID_PARAM);
        return ZYPE_E_INVALID_PARAM;
    }
    if (!m_configs.ReleaseConfig(context->m_pConfig)) {
        ZY_LOG(kLogLevelError, "Failed to release config object (0x%p)",
               static_cast<void *>(context->m_pConfig));
        NotifyError(0, ZYPE_E_INVALID_PARAM);
        return ZYPE_E_INVALID_PARAM;
    }
    // Platform mode: the binding first ends the context's content-scan state.
    if (IsPlatformMode())
        CPavoZyufe::DeleteContext(context);
    else
        delete context;
    return ZYPE_OK;
}
