// The trace an escaping exception leaves at the exported boundary.
#include "engine/ExportGuard.h"

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/LogSafeText.h"

namespace {
constexpr char kLogSource[] = "ExportGuard";
} // namespace

int32_t ReportEscapedException(const char *exportName, const char *what, int32_t code,
                               const ZypeHostParam *host)
{
    try {
        ZY_LOG(ZyCommon::kLogLevelError, "Exception escaped %s(): %s", exportName,
               ZyCommon::LogSafeText(what).c_str());
    } catch (...) {
        // No memory left for the line: the host still hears of the failure.
    }
    if (host != nullptr && host->pfnNotifyError != nullptr)
        host->pfnNotifyError(0, ZYPE_MODULE_ID, code);
    return code;
}
