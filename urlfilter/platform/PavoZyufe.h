// The binding of the host's plug-in platform (platform mode): set-up at engine
// start, release at exit, the purge of the rating cache, the scan contexts of
// platform mode, the rating of a URL and the scanning of HTTP content.
#pragma once

#include <cstdint>

#include "ZypePlatform.h"
#include "ZypeUrlF.h"

class CPavoZyufeCtx;
class CUrlFilterConfig;
class CUrlFilterContext;
class CUrlString;

// Rating and purge fail when both top bits of the status are set.
inline bool IsPlatformFailure(uint32_t status)
{
    return (status & ZYUFE_STATUS_FAILURE_BITS) == ZYUFE_STATUS_FAILURE_BITS;
}

class CPavoZyufe {
public:
    virtual ~CPavoZyufe() = default;

    // The host offers all five entry points of its plug-in platform.
    static bool IsPavoFuncReady(const ZypeHostParam *hostParam);
    static int32_t PavoInit(ZypeHostParam *hostParam);
    static void PavoUninit();
    static CPavoZyufe *Instance();
    static int32_t PurgeRatingCache();

    // ---- Scan contexts (PavoZyufe.cpp) ----
    // A context holding the snapshot's reference, or null (logged; an
    // allocation failure is also notified).
    static CUrlFilterContext *CreateContext(uint32_t protocol, uint32_t subType,
                                            CUrlFilterConfig *snapshot);
    // Ends the context's content-scan state, then destroys the context.
    static void DeleteContext(CUrlFilterContext *context);
    // The start of every URL scan: forgets the previous URL's address, URL and rating.
    static void ClearRequestState(CUrlFilterContext &context);

    // ---- Rating (PavoZyufeRate.cpp) ----
    // Rates the URL of the request through the platform and builds the output
    // record: the result of BuildUrlOutput (0 or -7).
    static int32_t RateUrl(CUrlFilterContext &context, const ZypeUrlRequest &request,
                           const CUrlString &url, const CUrlFilterConfig &snapshot,
                           ZypeScanOutput &holder);
    // A failure status that still marks a safe URL (score byte 81).
    static bool IsSafeUrlError(uint32_t status, const ZYUFE_RATE_RESULT &result);

    // ---- Content (PavoZyufeContent.cpp) ----
    // Content types 11 to 14: 0, -1, or -2 when the platform refuses the content.
    static int32_t AddContent(CUrlFilterContext &context, const ZypeScanInput &input);
    // Content type 4: 0 (with or without a record in the holder), -1 or -7.
    static int32_t ContentScan(CUrlFilterContext &context, const ZypeScanInput &input,
                               ZypeScanOutput &holder);

    ZypeHostParam *m_pHostParam = nullptr;
    uint32_t m_bInitialized = 0;

private:
    CPavoZyufe() = default;
    // Opens the platform's content-scan context of a context.
    static void InitCsCtx(CPavoZyufeCtx &context);
};
