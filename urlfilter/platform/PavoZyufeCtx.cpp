/*
 * Carries one connection's platform state between calls: the content-scan handle with the plug-in
 * holder that reaches it, and the last rating with the URL and address it was made for.
 * CPavoZyufe::RateUrl gets this class back through From, fills the texts and stores the platform's
 * record with KeepRating. ClearRequestState resets only the per-URL part, so the content-scan
 * state outlives a single URL until DeleteCsCtx ends it.
 */
#include "platform/PavoZyufeCtx.h"

#include <algorithm>
#include <cstring>

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/LogSafeText.h"
#include "config/FixedField.h"

namespace {

constexpr char kLogSource[] = "PavoZyufeCtx";
using ZyCommon::kLogLevelEntry;
using ZyCommon::kLogLevelError;
using ZyCommon::kLogLevelInfo;

void *HandleAsPointer(uint64_t handle)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(handle));
}

} // namespace

CPavoZyufeCtx::CPavoZyufeCtx(ZypeHostParam *host, CUrlFilterConfig *config, uint32_t protocol)
    : CUrlFilterContext(config, protocol), m_pHost(host)
{}

CPavoZyufeCtx::~CPavoZyufeCtx() = default;

CPavoZyufeCtx *CPavoZyufeCtx::From(CUrlFilterContext *context)
{
    // Gives null for a context of another class, which RateUrl answers with ZYPE_E_INVALID_PARAM.
    return dynamic_cast<CPavoZyufeCtx *>(context);
}

void CPavoZyufeCtx::DeleteCsCtx()
{
    ZY_LOG(kLogLevelEntry, "CPavoZyufeCtx::DeleteCsCtx(): content scan context=%p, plugin=%p",
           HandleAsPointer(m_hCsCtx), static_cast<void *>(m_pPlugin.get()));
    if (m_hCsCtx != 0 && m_pPlugin) {
        ZY_LOG(kLogLevelInfo, "CPavoZyufeCtx::DeleteCsCtx: To uninit content scan context=%p",
               HandleAsPointer(m_hCsCtx));
        // The platform takes the handle value itself in place of an input record.
        if (m_pPlugin->CallFunc(ZYUFE_UF_UNINIT_CTX_SCAN, HandleAsPointer(m_hCsCtx),
                                sizeof(m_hCsCtx), nullptr, nullptr) != 0) {
            ZY_LOG(kLogLevelError,
                   "Failed to call uninit ctx (ZYUFE_UF_UNINIT_CTX_SCAN) thru PAVO, return error = "
                   "0x%x",
                   static_cast<unsigned>(m_pPlugin->LastStatus()));
        }
        // Cleared even when the command failed, so a repeated call never sends the same handle
        // again.
        m_hCsCtx = 0;
    }
    // Only now, since the uninit command above goes through this interface; a holder without a
    // handle is released here too.
    if (m_pPlugin) {
        m_pPlugin->ReleaseInterface();
        m_pPlugin.reset();
    }
}

void CPavoZyufeCtx::KeepRating(const ZYUFE_RATE_RESULT &rating)
{
    m_rating = rating;
    m_bRatingValid = 1;

    ZY_LOG(kLogLevelInfo, "Url Filter results:");
    ZY_LOG(kLogLevelInfo, "  eRatingSrc = %d", static_cast<int>(rating.eRatingSrc));
    // Only the low byte counts as the flag: 0x100 logs 0.
    ZY_LOG(kLogLevelInfo, "  bIsPharmingURL = %d", static_cast<int>(rating.bIsPharmingURL & 0xFFu));
    ZY_LOG(kLogLevelInfo, "  ui32CategoryNo = %d", static_cast<int>(rating.ui32CategoryNo));
    // The record holds four category bytes whatever count it states.
    const uint32_t count = std::min<uint32_t>(rating.ui32CategoryNo, sizeof(rating.ai8Categories));
    for (uint32_t i = 0; i < count; ++i) {
        ZY_LOG(kLogLevelInfo, "  ai8Categories[%d] = %x", static_cast<int>(i),
               static_cast<unsigned>(static_cast<int32_t>(rating.ai8Categories[i])));
    }
    ZY_LOG(kLogLevelInfo, "  eCredibility.eLevel = %d",
           static_cast<int>(rating.eCredibility.eLevel));
    const std::string realIP = FieldText(rating.eCredibility.pcszRealIP);
    ZY_LOG(kLogLevelInfo, "  eCredibility.pcszRealIP = %s", ZyCommon::LogSafeText(realIP).c_str());
    ZY_LOG(kLogLevelInfo, "  ui8GixScore = %d", static_cast<int>(rating.ui8GixScore));
}

void CPavoZyufeCtx::ClearRequestState()
{
    m_strResolvedIP.clear();
    m_strUrl.clear();
    // m_rating keeps its old bytes; this flag alone says that they no longer count.
    m_bRatingValid = 0;
}
