// The scan context of platform mode: besides the snapshot and the protocol it
// carries the rating of the current URL and the platform's content-scan state
// of the connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PavoPluginFuncWrapper.h"
#include "ZypePlatform.h"
#include "ZypeUrlF.h"
#include "engine/UrlFilterContext.h"

class CPavoZyufeCtx : public CUrlFilterContext {
public:
    static constexpr size_t kMaxUrlLength = 2084;       // counted for the platform
    static constexpr size_t kMaxResolvedIPLength = 257; // counted for the platform

    CPavoZyufeCtx(ZypeHostParam *host, CUrlFilterConfig *config, uint32_t protocol);
    // Destroys the texts (and a holder left behind); the content-scan handle is
    // ended by DeleteCsCtx before, never here.
    ~CPavoZyufeCtx() override;

    // The context of platform mode behind a context handle, or null.
    static CPavoZyufeCtx *From(CUrlFilterContext *context);

    // Ends the platform's content-scan context and gives its interface back.
    void DeleteCsCtx();
    // Keeps the record of a rating for the content scan that may follow, and logs it.
    void KeepRating(const ZYUFE_RATE_RESULT &rating);
    // The start of every URL scan: no address, no URL, no rating.
    void ClearRequestState();

    ZypeHostParam *m_pHost;                           // not owned
    uint64_t m_hCsCtx = 0;                            // 0 when none
    std::unique_ptr<PavoPluginFuncWrapper> m_pPlugin; // null when none
    ZYUFE_RATE_RESULT m_rating{};
    std::string m_strResolvedIP;
    std::string m_strUrl;
    uint8_t m_bContentScan = 0; // subType 4 at creation
    uint8_t m_bRatingValid = 0; // m_rating belongs to the current URL
};
