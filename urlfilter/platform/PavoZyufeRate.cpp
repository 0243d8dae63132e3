// Rating a URL through the host's plug-in platform: one interface, one
// ZYUFE_UF_RATE command, the verdict of the policy, and the output record.
#include <cstring>
#include <string>

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/LogSafeText.h"
#include "ZyPort/System.h"
#include "ZypePlatform.h"
#include "config/FixedField.h"
#include "config/Policy.h"
#include "config/UrlFilterConfig.h"
#include "platform/PavoZyufe.h"
#include "platform/PavoZyufeCtx.h"
#include "url/UrlString.h"
#include "verdict/RatingRequest.h"
#include "verdict/RatingVerdict.h"
#include "verdict/UrlOutputBuilder.h"

namespace {

constexpr char kLogSource[] = "PavoZyufe";
using ZyCommon::kLogLevelError;
using ZyCommon::kLogLevelInfo;

constexpr auto kSafeUrlStatusFirst = static_cast<int32_t>(ZYUFE_STATUS_SAFE_URL_FIRST);
constexpr auto kSafeUrlStatusLast = static_cast<int32_t>(ZYUFE_STATUS_SAFE_URL_LAST);

const char *TextOrNull(const char *text) { return text != nullptr ? text : "(null)"; }

// One ZYUFE_UF_RATE through its own interface; without an interface the
// rating goes on as not made, with the result left zero.
uint32_t CallRate(const ZypeHostParam &host, ZYUFE_RATE_REQUEST &request, ZYUFE_RATE_RESULT &result)
{
    void *iface = host.QueryInterface(ZYUFE_PLUGIN_ID, ZYUFE_INTERFACE_ID);
    ZY_LOG(kLogLevelInfo, "PAVO QueryInterface, return = %p", iface);
    if (iface == nullptr)
        return ZYUFE_STATUS_NO_INTERFACE;
    ZY_LOG(kLogLevelInfo,
           "Call ZYUFE_UF_RATE, cszDomain=%s, cszPath=%s, cszUserAgent=%s, ui16Port=%d, pcszIP=%s",
           request.cszDomain, request.cszPath, request.cszUserAgent,
           static_cast<int>(request.ui16Port), TextOrNull(request.pcszIP));
    uint32_t outputSize = sizeof(result);
    const uint32_t status =
        host.CallFunc(iface, ZYUFE_UF_RATE, &request, sizeof(request), &result, &outputSize);
    // Given back whatever the status, so each successful QueryInterface is matched by one release.
    host.ReleaseInterface(iface);
    ZY_LOG(kLogLevelInfo, "PAVO ReleaseInterface(%p)", iface);
    return status;
}

void ApplyVerdict(const ZYUFE_RATE_RESULT &result, const CUrlFilterConfig &snapshot,
                  UrlVerdict &verdict)
{
    // A named copy, since rating.pcszRealIP points into it until CheckRating returns.
    const std::string realIP = FieldText(result.eCredibility.pcszRealIP);
    RatingVerdictInput rating;
    rating.bPharming = (result.bIsPharmingURL & 0xFFu) != 0;
    rating.dwCategoryCount = result.ui32CategoryNo;
    std::memcpy(rating.ai8Categories, result.ai8Categories, sizeof rating.ai8Categories);
    rating.dwCredLevel = result.eCredibility.eLevel;
    rating.ui8CredScore = result.ui8GixScore;
    rating.pcszRealIP = realIP.c_str();

    // Settings and category lists come from the one snapshot, so a verdict never mixes two
    // configurations.
    const RatingPolicy policy{snapshot.m_cfg, snapshot.GetBlockCategories(),
                              snapshot.GetBlockPhishCategories(), snapshot.GetBlockCategoryBytes(),
                              snapshot.GetBlockPhishCategoryBytes()};
    CheckRating(rating, policy, verdict, kLogSource);
}

} // namespace

// Recognises an error status that still means a pass: it must lie within the range, both ends
// included, and the record must carry exactly the safe score. Either one alone is not enough, so a
// status in the range with another score goes on to the ordinary checks in RateUrl.
bool CPavoZyufe::IsSafeUrlError(uint32_t status, const ZYUFE_RATE_RESULT &result)
{
    const auto signedStatus = static_cast<int32_t>(status);
    if (signedStatus < kSafeUrlStatusFirst || signedStatus > kSafeUrlStatusLast ||
        result.ui8GixScore != Policy::kSafeUrlScore)
        return false;
    ZY_LOG(kLogLevelInfo, "special error handling for safe URLs. err=%d, score=%d",
           static_cast<int>(signedStatus), static_cast<int>(Policy::kSafeUrlScore));
    return true;
}

// Ends in one of three ways after the platform call: a safe-URL status passes the URL, a usable
// rating goes through ApplyVerdict, and a platform failure falls back on the configured error
// mode. The first two keep the record in the context for a later content scan; a failure leaves
// the kept rating as it was. Every path but the wrong-context one ends in BuildUrlOutput, whose
// result is returned.
int32_t CPavoZyufe::RateUrl(CUrlFilterContext &context, const ZypeUrlRequest &request,
                            const CUrlString &url, const CUrlFilterConfig &snapshot,
                            ZypeScanOutput &holder)
{
    CPavoZyufeCtx *pavo = CPavoZyufeCtx::From(&context);
    if (pavo == nullptr) {
        ZY_LOG(kLogLevelError, "CPavoZyufe::RateUrl: not a context of platform mode");
        return ZYPE_E_INVALID_PARAM;
    }
    UrlVerdict verdict;
    // Nothing is blocked by category: every URL passes unrated.
    if (snapshot.GetBlockCategories().empty())
        return BuildUrlOutput(kLogSource, holder, verdict, snapshot);

    const ZypeURLFilterConfig &cfg = snapshot.m_cfg;
    const std::string urlText = FieldText(request.szUrl);
    pavo->m_strUrl = urlText;

    const std::string &hostName = url.GetHost();
    // Declared outside the branch because rateRequest.pcszIP may point into it until the call
    // returns.
    std::string address;
    // Both switches are needed for a lookup; with only dwEnablePharm set, address stays empty.
    if (cfg.dwEnablePharm != 0 && cfg.dwEnableDnoDns != 0) {
        address = ResolveForPharming(pavo->m_pHost, hostName, kLogSource);
        pavo->m_strResolvedIP = address;
    }

    // Named rather than a temporary, as the request keeps only a bare pointer to its text.
    const std::string userAgent = FieldText(request.szUserAgent);
    ZYUFE_RATE_REQUEST rateRequest;
    // Zeroed first, so a field not set below reaches the platform as zero.
    std::memset(&rateRequest, 0, sizeof rateRequest);
    rateRequest.cszDomain = hostName.c_str();
    rateRequest.cszPath = url.GetPath().c_str();
    rateRequest.cszUserAgent = userAgent.c_str();
    rateRequest.ui16Port = PortNumber16(url.GetPort());
    // The pharming check needs the platform to see an address argument, empty
    // when nothing was resolved; without it no address is given at all.
    rateRequest.pcszIP = cfg.dwEnablePharm != 0 ? address.c_str() : nullptr;
    // Only the exact value 1 sets the flag; a 2 from the caller is sent as 0.
    rateRequest.dwRequestFlag = request.dwRequestFlag == 1 ? 1 : 0;
    rateRequest.dwAlwaysOne = 1;
    rateRequest.dwIsHttps = url.GetScheme() == URL_SCHEME_HTTPS ? 1 : 0;

    ZYUFE_RATE_RESULT result;
    // A call that fails may leave the record unwritten, and its score can still be looked at
    // below, so it must start out defined.
    std::memset(&result, 0, sizeof result);
    const ZypeHostParam *host = pavo->m_pHost;
    // CallRate uses the host and its three functions unchecked, so they are tested here; a gap
    // counts as a missing interface.
    const uint32_t status = host != nullptr && host->QueryInterface != nullptr &&
                                    host->ReleaseInterface != nullptr && host->CallFunc != nullptr
                                ? CallRate(*host, rateRequest, result)
                                : ZYUFE_STATUS_NO_INTERFACE;

    // Asked first, so a safe-URL status passes even if IsPlatformFailure would count it as a
    // failure.
    if (IsSafeUrlError(status, result)) {
        verdict.dwVerdict = 0;
        verdict.dwReason = ZYPE_REASON_LIST;
        pavo->KeepRating(result);
    } else if (!IsPlatformFailure(status)) {
        ZY_LOG(kLogLevelInfo, "%s", RatingSourceText(result.eRatingSrc));
        ApplyVerdict(result, snapshot, verdict);
        ZY_LOG(kLogLevelInfo, "Checking finished, Result (%s) Type (%#x)",
               verdict.dwVerdict != 0 ? "BLOCK" : "PASS", static_cast<unsigned>(verdict.dwReason));
        pavo->KeepRating(result);
    } else {
        const std::string proxyServer = FieldText(cfg.szProxyServer);
        ZY_LOG(kLogLevelError,
               "Rating Failed (ErrCode=%d (0x%X), Url=\"%s\", ErrMode=%d, EnableProxy=%d, "
               "Proxy=\"%s\")",
               static_cast<int>(status), static_cast<unsigned>(status), urlText.c_str(),
               static_cast<int>(cfg.dwErrMode), cfg.dwEnableProxy != 0 ? 1 : 0,
               proxyServer.c_str());
        // Zero lets an unrated URL pass and any other mode blocks it: a dwErrMode of 2 gives
        // verdict 1.
        verdict.dwVerdict = cfg.dwErrMode != 0 ? 1 : 0;
        verdict.strCategoryCode = Policy::kCodeRatingError;
    }
    return BuildUrlOutput(kLogSource, holder, verdict, snapshot);
}
