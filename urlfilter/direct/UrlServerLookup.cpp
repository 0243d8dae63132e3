#include "direct/UrlServerLookup.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/LogSafeText.h"
#include "ZyCommon/Synchronize.h"
#include "ZyCommon/Utility.h"
#include "ZyPort/Module.h"
#include "ZyPort/Net.h"
#include "ZyPort/System.h"
#include "config/FixedField.h"
#include "config/UrlFilterConfig.h"
#include "direct/ZyufeLib.h"
#include "url/UrlString.h"
#include "verdict/RatingVerdict.h"

namespace {

constexpr char kLogSource[] = "UrlServerLookup";
constexpr char kLibraryFileName[] = "Zidarir.dll";

// ---- Process-wide state of the binding ----
ZyufeLib g_zyufeLib;
// Guards the writes of the initialised flag; exists from load to unload.
std::unique_ptr<ZyCommon::Synchronize::CriticalSection> g_pBindingLock;
std::atomic<uint32_t> g_dwInitialized{0};
std::atomic<const ZypeHostParam *> g_pHostParam{nullptr};
std::atomic<int32_t> g_iEngineLogLevel{0};

void SetInitialized(uint32_t value)
{
    if (g_pBindingLock) {
        ZyCommon::Synchronize::SingleLock guard(g_pBindingLock.get());
        g_dwInitialized.store(value);
    } else {
        g_dwInitialized.store(value);
    }
}

// Decimal value of the leading digits; none give 0.
uint32_t PortNumber(const std::string &text)
{
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return static_cast<uint32_t>(value);
}

const char *RatingSourceText(uint32_t source)
{
    switch (source) {
    case 1:
        return "Rating Succeed, Rated in Local DB";
    case 2:
        return "Rating Succeed, Rated in the cache of Server";
    case 4:
        return "Rating Succeed, Rated in Remote Server's DB";
    case 8:
        return "Rating Succeed, Rated by Remote Server's dynamic rating";
    case 16:
        return "Rating Succeed, Rated in GIX DNS Server";
    case 32:
        return "Rating Succeed, Indicate from local DNS cache";
    default:
        return "Rating Succeed, Rated by Unknown src";
    }
}

const char *OrEmpty(const char *text) { return text != nullptr ? text : ""; }
using Safe = ZyCommon::LogSafeText;

} // namespace

CUrlServerLookup::CUrlServerLookup()
    : m_dwVerdict(0), m_dwReason(0), m_dwCredLevel(3), m_dwCredLevelBit(8), m_dwCredScore(81)
{}

CUrlServerLookup::~CUrlServerLookup() = default;

// ---- Loading ----

int32_t CUrlServerLookup::LoadRatingLibrary()
{
    const std::string folder = ZyCommon::GetApplicationPath(ZyPort::GetOwnModule());
    if (folder.empty()) {
        // A bare file name would let the system search its own folders for the library.
        if (!g_pBindingLock)
            g_pBindingLock = std::make_unique<ZyCommon::Synchronize::CriticalSection>();
        ZY_LOG(ZyCommon::kLogLevelError, "Failed to load ZYUFE DLL (file=%s)", kLibraryFileName);
        return ZYPE_E_RATING_LOAD;
    }
    return LoadRatingLibraryFile(folder + kLibraryFileName);
}

int32_t CUrlServerLookup::LoadRatingLibraryFile(const std::string &path)
{
    if (!g_pBindingLock)
        g_pBindingLock = std::make_unique<ZyCommon::Synchronize::CriticalSection>();

    if (!g_zyufeLib.LoadModule(path.c_str())) {
        ZY_LOG(ZyCommon::kLogLevelError, "Failed to load ZYUFE DLL (file=%s)", path.c_str());
        return ZYPE_E_RATING_LOAD;
    }
    if (!g_zyufeLib.IsComplete()) {
        // Stays loaded until UnloadRatingLibrary.
        ZY_LOG(ZyCommon::kLogLevelError, "Failed to get proc address from DLL (file=%s)",
               path.c_str());
        return ZYPE_E_RATING_LOAD;
    }
    return ZYPE_OK;
}

void CUrlServerLookup::UnloadRatingLibrary()
{
    g_zyufeLib.UnloadModule();
    g_pBindingLock.reset();
}

// ---- Initialisation and options ----

int32_t CUrlServerLookup::InitRating(const CUrlFilterConfig *config, const ZypeHostParam *hostParam)
{
    g_pHostParam.store(hostParam);
    if (g_dwInitialized.load() != 0)
        return ZYPE_OK;

    if (!g_zyufeLib.IsComplete()) {
        ZY_LOG(ZyCommon::kLogLevelError, "Failed to get proc address from zyufe DLL");
        SetInitialized(0);
        return ZYPE_E_RATING_ENGINE;
    }
    if (config == nullptr) {
        ZY_LOG(ZyCommon::kLogLevelError, "No configuration for zyufe");
        SetInitialized(0);
        return ZYPE_E_RATING_ENGINE;
    }

    const std::string arg1 = FieldText(config->m_cfg.szZyufeInitArg1);
    const std::string arg2 = FieldText(config->m_cfg.szZyufeInitArg2);
    int32_t ret = g_zyufeLib.InitEngEx()(arg1.c_str(), arg2.c_str(), nullptr, nullptr);
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe initial fail, ret(%d)", ret);
        SetInitialized(0);
        return ZYPE_E_RATING_ENGINE;
    }

    ret = g_zyufeLib.InitLog()(0, &CUrlServerLookup::OnEngineLog,
                               &CUrlServerLookup::IsEngineLogLevelOn);
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe initialize log fail, ret(%d)", ret);
        SetInitialized(0);
        return ZYPE_E_RATING_ENGINE;
    }

    if (SetRatingOptions(config, true) != ZYPE_OK) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe setoption fail");
        SetInitialized(0);
        return ZYPE_E_RATING_ENGINE;
    }

    SetInitialized(1);
    return ZYPE_OK;
}

int32_t CUrlServerLookup::SetRatingOptions(const CUrlFilterConfig *config, bool full)
{
    if (!g_zyufeLib.IsComplete()) {
        ZY_LOG(ZyCommon::kLogLevelError, "Failed to get proc address from zyufe DLL");
        return ZYPE_E_RATING_ENGINE;
    }
    if (config == nullptr) {
        ZY_LOG(ZyCommon::kLogLevelError, "No configuration for zyufe");
        return ZYPE_E_RATING_ENGINE;
    }
    const ZypeURLFilterConfig &cfg = config->m_cfg;
    const PFN_ZY_UF_setOption setOption = g_zyufeLib.SetOption();

    ZY_UF_PROXY_INFO proxy;
    std::memset(&proxy, 0, sizeof proxy);
    proxy.dwEnable = cfg.dwEnableProxy != 0 ? 1 : 0;
    proxy.ui16Port = static_cast<uint16_t>(cfg.dwProxyPort);
    CopyField(proxy.szServer, cfg.szProxyServer);
    CopyField(proxy.szUser, cfg.szProxyUser);
    CopyField(proxy.szPassword, cfg.szProxyPassword);
    int32_t ret = setOption(ZY_UF_OPTION_PROXY, &proxy, sizeof proxy);
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe set proxy info option fail, ret(%d)", ret);
        return ZYPE_E_RATING_ENGINE;
    }

    const uint32_t protocol = cfg.dwEnableZyufeDns != 0 ? 3 : 1;
    ret = setOption(ZY_UF_OPTION_PROTOCOL, &protocol, sizeof protocol);
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe set rating protocol option fail, ret(%d)", ret);
        return ZYPE_E_RATING_ENGINE;
    }

    // A reload changes only the proxy and the protocol.
    if (!full)
        return ZYPE_OK;

    ZY_UF_SERVER_INFO server;
    std::memset(&server, 0, sizeof server);
    server.ui16Port = static_cast<uint16_t>(cfg.dwLookupPort);
    CopyField(server.szServer, cfg.szLookupServer);
    ret = setOption(ZY_UF_OPTION_SERVER, &server, sizeof server);
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe set RS server info option fail, ret(%d)", ret);
        return ZYPE_E_RATING_ENGINE;
    }

    ret = setOption(ZY_UF_OPTION_RATING_TYPE, &cfg.dwRatingType, sizeof cfg.dwRatingType);
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe set rating type option fail, ret(%d)", ret);
        return ZYPE_E_RATING_ENGINE;
    }
    ret = setOption(ZY_UF_OPTION_CACHE_SIZE, &cfg.dwCacheSize, sizeof cfg.dwCacheSize);
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe set cache size option fail, ret(%d)", ret);
        return ZYPE_E_RATING_ENGINE;
    }
    ret = setOption(ZY_UF_OPTION_CACHE_LIFE, &cfg.dwCacheLifetime, sizeof cfg.dwCacheLifetime);
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe set cache life option fail, ret(%d)", ret);
        return ZYPE_E_RATING_ENGINE;
    }
    ret = setOption(ZY_UF_OPTION_TIMEOUT, &cfg.dwLookupTimeout, sizeof cfg.dwLookupTimeout);
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe set rs timeout option fail, ret(%d)", ret);
        return ZYPE_E_RATING_ENGINE;
    }

    ret = g_zyufeLib.AllocEnv()();
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError,
               "Zyufe allocate environment Engine Extended failed, ret(%d)", ret);
        return ZYPE_E_RATING_ENGINE;
    }

    g_iEngineLogLevel.store(static_cast<int32_t>(cfg.dwZyufeLogLevel));
    ret = g_zyufeLib.EnableLog()(static_cast<uint8_t>(cfg.dwEnableZyufeLog));
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe enable log fail, ret(%d)", ret);
        return ZYPE_E_RATING_ENGINE;
    }
    return ZYPE_OK;
}

int32_t CUrlServerLookup::UninitRating()
{
    if (g_dwInitialized.load() == 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "not initialized, no need to unintialize.");
        return ZYPE_OK;
    }
    if (!g_zyufeLib.IsComplete()) {
        ZY_LOG(ZyCommon::kLogLevelError, "Failed to get proc address from zyufe DLL");
        return ZYPE_E_RATING_ENGINE;
    }

    int32_t ret = g_zyufeLib.FreeEnv()();
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe free environment Engine Extended failed, ret(%d)",
               ret);
        return ZYPE_E_RATING_ENGINE;
    }
    ret = g_zyufeLib.UninitEngEx()();
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe uninitial fail, ret(%d)", ret);
        return ZYPE_E_RATING_ENGINE;
    }
    ZY_LOG(ZyCommon::kLogLevelInfo, "Zyufe uninitial success, ret(%d)", ret);
    SetInitialized(0);
    return ZYPE_OK;
}

int32_t CUrlServerLookup::PurgeRatingCache()
{
    // Never call through an empty entry: without a complete binding there is
    // no cache to purge.
    if (!g_zyufeLib.IsComplete()) {
        ZY_LOG(ZyCommon::kLogLevelError, "zyufe is not initialized.");
        return ZYPE_E_FAIL;
    }
    const int32_t ret = g_zyufeLib.PurgeCache()();
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Purge Failed (ErrCode=%d, 0X%X)", ret,
               static_cast<unsigned>(ret));
        return ZYPE_E_FAIL;
    }
    return ZYPE_OK;
}

bool CUrlServerLookup::IsRatingInitialized() { return g_dwInitialized.load() != 0; }

// ---- Callbacks of the library's log ----

int32_t CUrlServerLookup::OnEngineLog(int32_t level, const char *function, const char *sourceFile,
                                      int32_t line, const char *component, int32_t error,
                                      const char *message)
{
    ZY_LOG(ZyCommon::kLogLevelInfo, "[%s] level%d %s err(%d) \"%s\" %s(%d) ",
           Safe(OrEmpty(component)).c_str(), level, Safe(OrEmpty(function)).c_str(), error,
           Safe(OrEmpty(message)).c_str(), Safe(OrEmpty(sourceFile)).c_str(), line);
    return 1;
}

unsigned char CUrlServerLookup::IsEngineLogLevelOn(int32_t level)
{
    return level <= g_iEngineLogLevel.load() ? 1 : 0;
}

// ---- Name resolution ----

int CUrlServerLookup::ResolveHostLocally(const char *host, std::string &out, uint16_t family)
{
    std::string address;
    const int code = ZyPort::ResolveHostToNumeric(OrEmpty(host), family, address);
    if (code == 0)
        out = address;
    return code;
}

// ---- One rating ----

int32_t CUrlServerLookup::RateUrl(const ZypeUrlRequest &request, CUrlString &url,
                                  const CUrlFilterConfig *config)
{
    if (g_dwInitialized.load() == 0 || !g_zyufeLib.IsComplete()) {
        ZY_LOG(ZyCommon::kLogLevelError, "zyufe is not initialized.");
        return ZYPE_E_RATING_ENGINE;
    }
    if (config == nullptr) {
        ZY_LOG(ZyCommon::kLogLevelError, "No configuration for zyufe");
        return ZYPE_E_RATING_ENGINE;
    }
    const ZypeURLFilterConfig &cfg = config->m_cfg;

    // Nothing is blocked by category: every URL passes unrated.
    if (config->GetBlockCategories().empty()) {
        m_dwVerdict = 0;
        return ZYPE_OK;
    }

    const std::string host = url.GetHost();
    const std::string path = url.GetPath();
    const std::string userAgent = FieldText(request.szUserAgent);

    std::string address;
    if (cfg.dwEnablePharm != 0 && cfg.dwEnableDnoDns != 0) {
        uint16_t family = 0;
        const ZypeHostParam *hostParam = g_pHostParam.load();
        if (hostParam != nullptr && hostParam->pfnGetSocketAddress != nullptr) {
            alignas(8) unsigned char socketAddress[128] = {};
            if (hostParam->pfnGetSocketAddress(socketAddress) != 0)
                std::memcpy(&family, socketAddress, sizeof family);
        }
        if (ResolveHostLocally(host.c_str(), address, family) != 0) {
            ZY_LOG(ZyCommon::kLogLevelError, "Local resolve failed (ErrCode=%d)",
                   static_cast<int>(ZyPort::GetLastSystemError()));
        } else {
            ZY_LOG(ZyCommon::kLogLevelInfo, "Locally resolved. Host=%s IP=%s", Safe(host).c_str(),
                   Safe(address).c_str());
        }
    }

    ZY_UF_URL_INFO info;
    std::memset(&info, 0, sizeof info);
    info.dwRequestFlag = request.dwRequestFlag == 1 ? 1 : 0;
    info.dwIsHttps = url.GetScheme() == URL_SCHEME_HTTPS ? 1 : 0;
    info.pcszHost = host.c_str();
    info.dwHostLength = static_cast<uint32_t>(host.size());
    info.pcszPath = path.c_str();
    info.dwPathLength = static_cast<uint32_t>(path.size());
    info.pcszUserAgent = userAgent.c_str();
    info.dwUserAgentLength = static_cast<uint32_t>(userAgent.size());

    ZY_UF_RATING_RESULT result;
    std::memset(&result, 0, sizeof result);
    const uint32_t port = PortNumber(url.GetPort());
    // The pharming check needs the library to see an address argument, empty
    // when nothing was resolved; without it no address is given at all.
    const char *ip = cfg.dwEnablePharm != 0 ? address.c_str() : nullptr;

    const int32_t status = g_zyufeLib.RateURLEx()(1, &info, port, ip, &result);

    if (IsSafeUrlError(status, result)) {
        m_dwVerdict = 0;
        m_dwReason = ZYPE_REASON_LIST;
    } else if (status > 0) {
        ZY_LOG(ZyCommon::kLogLevelInfo, "%s",
               RatingSourceText(result.dwFlags & ZY_UF_RATING_SOURCE_MASK));
        CheckRating(result, config);
        ZY_LOG(ZyCommon::kLogLevelInfo, "Checking finished, Result (%s) Type (%#x)",
               m_dwVerdict != 0 ? "BLOCK" : "PASS", m_dwReason);
    } else {
        const std::string urlText = FieldText(request.szUrl);
        const std::string proxyServer = FieldText(cfg.szProxyServer);
        ZY_LOG(ZyCommon::kLogLevelError,
               "Rating Failed (ErrCode=%d, Url=\"%s\", ErrMode=%d, EnableProxy=%d, Proxy=\"%s\")",
               status, urlText.c_str(), static_cast<int>(cfg.dwErrMode),
               cfg.dwEnableProxy != 0 ? 1 : 0, proxyServer.c_str());
        m_dwVerdict = cfg.dwErrMode != 0 ? 1 : 0;
        m_strCategoryCode = "ER";
    }
    return ZYPE_OK;
}

bool CUrlServerLookup::IsSafeUrlError(int32_t status, const ZY_UF_RATING_RESULT &result) const
{
    const bool safeStatus = status == ZY_UF_E_SAFE_URL_311 || status == ZY_UF_E_SAFE_URL_310 ||
                            status == ZY_UF_E_SAFE_URL_308;
    if (!safeStatus || result.ui8CredScore != 81)
        return false;
    ZY_LOG(ZyCommon::kLogLevelInfo, "special error handling for safe URLs. err=%d, score=%d",
           status, 81);
    return true;
}

void CUrlServerLookup::CheckRating(const ZY_UF_RATING_RESULT &result,
                                   const CUrlFilterConfig *config)
{
    if (config == nullptr)
        return;

    RatingVerdictInput rating;
    rating.bPharming = (result.dwFlags & ZY_UF_RATING_PHARMING) != 0;
    rating.dwCategoryCount = result.dwCategoryCount;
    std::memcpy(rating.ai8Categories, result.ai8Categories, sizeof rating.ai8Categories);
    rating.dwCredLevel = result.dwCredLevel;
    rating.ui8CredScore = result.ui8CredScore;
    rating.pcszRealIP = result.pcszRealIP;

    const RatingPolicy policy{config->m_cfg, config->GetBlockCategories(),
                              config->GetBlockPhishCategories()};

    RatingVerdictOutput out;
    out.dwVerdict = m_dwVerdict;
    out.dwReason = m_dwReason;
    out.strCategoryCode = m_strCategoryCode;
    ::CheckRating(rating, policy, out, kLogSource);

    m_dwVerdict = out.dwVerdict;
    m_dwReason = out.dwReason;
    m_strCategoryCode = std::move(out.strCategoryCode);
    m_dwCredLevel = out.dwCredLevel;
    m_dwCredLevelBit = out.dwCredLevelBit;
    m_dwCredScore = out.dwCredScore;
    m_strRealIP = std::move(out.strRealIP);
}
