/*
 * Binds the rating engine library once per process and uses it to turn a URL request into a
 * verdict. Control runs from loading through InitRating to any number of RateUrl calls, then
 * UninitRating and at last UnloadRatingLibrary. The binding, the initialised flag, the host block
 * and the engine's log level are shared by all objects, while the verdict belongs to each object.
 * RateUrl gathers the URL parts, calls the engine and either settles the verdict itself or passes
 * the result to CheckRating, which applies the configured policy.
 */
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
#include "config/FixedField.h"
#include "config/Policy.h"
#include "config/UrlFilterConfig.h"
#include "direct/ZyufeLib.h"
#include "url/UrlString.h"
#include "verdict/RatingRequest.h"
#include "verdict/RatingVerdict.h"

namespace {

constexpr char kLogSource[] = "UrlServerLookup";
constexpr char kLibraryFileName[] = "Zidarir.dll";

// ---- Process-wide state of the binding ----
ZyufeLib g_zyufeLib;
// Guards the writes of the initialised flag; exists from load to unload.
std::unique_ptr<ZyCommon::Synchronize::CriticalSection> g_pBindingLock;
// Atomic because scans read it without taking the binding lock.
std::atomic<uint32_t> g_dwInitialized{0};
// Only the pointer is kept, so the host block must stay alive for as long as ratings may run.
std::atomic<const ZypeHostParam *> g_pHostParam{nullptr};
// Written by a full option set-up and read by the log callback IsEngineLogLevelOn.
std::atomic<int32_t> g_iEngineLogLevel{0};

void SetInitialized(uint32_t value)
{
    // InitRating can fail before any load has created the lock, so the flag must be writable
    // without it.
    if (g_pBindingLock) {
        ZyCommon::Synchronize::SingleLock guard(g_pBindingLock.get());
        g_dwInitialized.store(value);
    } else {
        g_dwInitialized.store(value);
    }
}

// ---- The options of the rating engine, in the order they are set ----

int32_t SetProxyOption(PFN_ZY_UF_setOption setOption, const ZypeURLFilterConfig &cfg)
{
    ZY_UF_PROXY_INFO proxy;
    // Clears the whole structure, padding included, so no leftover stack bytes are handed to the
    // library.
    std::memset(&proxy, 0, sizeof proxy);
    // Any non-zero setting is sent as exactly 1.
    proxy.dwEnable = cfg.dwEnableProxy != 0 ? 1 : 0;
    proxy.ui16Port = static_cast<uint16_t>(cfg.dwProxyPort);
    CopyField(proxy.szServer, cfg.szProxyServer);
    CopyField(proxy.szUser, cfg.szProxyUser);
    CopyField(proxy.szPassword, cfg.szProxyPassword);
    return setOption(ZY_UF_OPTION_PROXY, &proxy, sizeof proxy);
}

int32_t SetProtocolOption(PFN_ZY_UF_setOption setOption, const ZypeURLFilterConfig &cfg)
{
    const uint32_t protocol = cfg.dwEnableZyufeDns != 0 ? 3 : 1;
    return setOption(ZY_UF_OPTION_PROTOCOL, &protocol, sizeof protocol);
}

int32_t SetServerOption(PFN_ZY_UF_setOption setOption, const ZypeURLFilterConfig &cfg)
{
    ZY_UF_SERVER_INFO server;
    std::memset(&server, 0, sizeof server);
    server.ui16Port = static_cast<uint16_t>(cfg.dwLookupPort);
    CopyField(server.szServer, cfg.szLookupServer);
    return setOption(ZY_UF_OPTION_SERVER, &server, sizeof server);
}

// A 32-bit option handed over as the main block's own field.
template <uint32_t Option, uint32_t ZypeURLFilterConfig::*Field>
int32_t SetNumberOption(PFN_ZY_UF_setOption setOption, const ZypeURLFilterConfig &cfg)
{
    // The option and the field are template arguments, so each use is a plain function of its own
    // that fits the pfnSet pointer in the table below.
    return setOption(Option, &(cfg.*Field), sizeof(cfg.*Field));
}

// One step of the option set-up. Setters that build a structure and setters that pass a bare
// number share one signature, so SetRatingOptions can treat them alike.
struct RatingOption {
    int32_t (*pfnSet)(PFN_ZY_UF_setOption setOption, const ZypeURLFilterConfig &cfg);
    const char *pcszName; // in "Zyufe set <name> option fail, ret(%d)"
    bool bOnReload;       // a reload sets it too
};

// The row order is the order of the calls, and a failing row stops the rows after it. A reload
// sets only the first two rows; a new row needs bOnReload true if a changed setting must reach an
// engine that is already running.
constexpr RatingOption kRatingOptions[] = {
    {SetProxyOption, "proxy info", true},
    {SetProtocolOption, "rating protocol", true},
    {SetServerOption, "RS server info", false},
    {SetNumberOption<ZY_UF_OPTION_RATING_TYPE, &ZypeURLFilterConfig::dwRatingType>, "rating type",
     false},
    {SetNumberOption<ZY_UF_OPTION_CACHE_SIZE, &ZypeURLFilterConfig::dwCacheSize>, "cache size",
     false},
    {SetNumberOption<ZY_UF_OPTION_CACHE_LIFE, &ZypeURLFilterConfig::dwCacheLifetime>, "cache life",
     false},
    {SetNumberOption<ZY_UF_OPTION_TIMEOUT, &ZypeURLFilterConfig::dwLookupTimeout>, "rs timeout",
     false},
};

// Replaces a null text with an empty one before the log code reads it as a string.
const char *OrEmpty(const char *text) { return text != nullptr ? text : ""; }
using Safe = ZyCommon::LogSafeText;

} // namespace

CUrlServerLookup::CUrlServerLookup() = default;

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
    // The parts are joined without a separator, so the folder text must end in one.
    return LoadRatingLibraryFile(folder + kLibraryFileName);
}

int32_t CUrlServerLookup::LoadRatingLibraryFile(const std::string &path)
{
    // Created before the load is tried, so the lock exists even when loading fails, and kept when
    // a second load follows.
    if (!g_pBindingLock)
        g_pBindingLock = std::make_unique<ZyCommon::Synchronize::CriticalSection>();

    if (!g_zyufeLib.LoadModule(path.c_str())) {
        ZY_LOG(ZyCommon::kLogLevelError, "Failed to load ZYUFE DLL (file=%s)", path.c_str());
        return ZYPE_E_RATING_LOAD;
    }
    // LoadModule has already filled the function table through OnModuleLoaded, so the answer is
    // valid at once. A library that loads but lacks a single function is refused here.
    if (!g_zyufeLib.IsComplete()) {
        // Stays loaded until UnloadRatingLibrary.
        ZY_LOG(ZyCommon::kLogLevelError, "Failed to get proc address from DLL (file=%s)",
               path.c_str());
        return ZYPE_E_RATING_LOAD;
    }
    return ZYPE_OK;
}

// Call UninitRating first. Unloading empties the function table but leaves the initialised flag as
// it is, and UninitRating cannot shut the engine down without the table.
void CUrlServerLookup::UnloadRatingLibrary()
{
    g_zyufeLib.UnloadModule();
    g_pBindingLock.reset();
}

// ---- Initialisation and options ----

int32_t CUrlServerLookup::InitRating(const CUrlFilterConfig *config, const ZypeHostParam *hostParam)
{
    g_pHostParam.store(hostParam);
    // A second call changes no engine setting, even with a different configuration; changed
    // settings go through SetRatingOptions.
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

    // Copied into strings because the library expects NUL-terminated text, while a fixed field may
    // be filled to its last byte.
    const std::string arg1 = FieldText(config->m_cfg.szZyufeInitArg1);
    const std::string arg2 = FieldText(config->m_cfg.szZyufeInitArg2);
    int32_t ret = g_zyufeLib.InitEngEx()(arg1.c_str(), arg2.c_str(), nullptr, nullptr);
    // The engine's calls report success with a positive number, so 0 counts as a failure here and
    // in the checks that follow.
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "Zyufe initial fail, ret(%d)", ret);
        SetInitialized(0);
        return ZYPE_E_RATING_ENGINE;
    }

    // Registered before the options are set, so the callbacks may already be asked while the log
    // level is still the one stored earlier, 0 at first start.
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

    // Set last, so a thread that sees the flag also finds the options set and the environment
    // allocated.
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

    // Stops at the first failure; options set before it stay in force, as nothing is rolled back.
    for (const RatingOption &option : kRatingOptions) {
        if (!full && !option.bOnReload)
            continue;
        const int32_t ret = option.pfnSet(setOption, cfg);
        if (ret <= 0) {
            ZY_LOG(ZyCommon::kLogLevelError, "Zyufe set %s option fail, ret(%d)", option.pcszName,
                   ret);
            return ZYPE_E_RATING_ENGINE;
        }
    }
    // A reload ends here. The environment belongs to the start of the engine and must not be
    // allocated again, and the log settings stay as they were.
    if (!full)
        return ZYPE_OK;

    // Paired with FreeEnv in UninitRating.
    int32_t ret = g_zyufeLib.AllocEnv()();
    if (ret <= 0) {
        ZY_LOG(ZyCommon::kLogLevelError,
               "Zyufe allocate environment Engine Extended failed, ret(%d)", ret);
        return ZYPE_E_RATING_ENGINE;
    }

    // Stored before the log is switched on, so the first messages are already filtered by the
    // configured level.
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
    // Nothing to shut down counts as success, so a repeated call is harmless.
    if (g_dwInitialized.load() == 0) {
        ZY_LOG(ZyCommon::kLogLevelError, "not initialized, no need to unintialize.");
        return ZYPE_OK;
    }
    if (!g_zyufeLib.IsComplete()) {
        ZY_LOG(ZyCommon::kLogLevelError, "Failed to get proc address from zyufe DLL");
        return ZYPE_E_RATING_ENGINE;
    }

    // Undoes the start in reverse: the environment goes before the engine it was allocated in.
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
    // Cleared only after both steps succeeded. The flag still reads as set while the engine is
    // being shut down, so no rating may overlap this call.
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
        // The code is logged in both forms because a negative one is easier to match in
        // hexadecimal: -2 also appears as 0XFFFFFFFE.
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
    // The engine's own level is printed as data, while the line itself is always logged at info
    // level. The texts pass through Safe because they come from outside this code.
    ZY_LOG(ZyCommon::kLogLevelInfo, "[%s] level%d %s err(%d) \"%s\" %s(%d) ",
           Safe(OrEmpty(component)).c_str(), level, Safe(OrEmpty(function)).c_str(), error,
           Safe(OrEmpty(message)).c_str(), Safe(OrEmpty(sourceFile)).c_str(), line);
    return 1;
}

unsigned char CUrlServerLookup::IsEngineLogLevelOn(int32_t level)
{
    // The configured level is the highest one let through: with 3 stored, levels up to 3 are on
    // and 4 is off.
    return level <= g_iEngineLogLevel.load() ? 1 : 0;
}

// ---- One rating ----

int32_t CUrlServerLookup::RateUrl(const ZypeUrlRequest &request, CUrlString &url,
                                  const CUrlFilterConfig *config)
{
    // Both tests are needed: the flag tells that the engine was started, and the table tells that
    // its functions can still be called.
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
        // Only dwVerdict is written; the other fields of the verdict keep what they held.
        m_verdict.dwVerdict = 0;
        return ZYPE_OK;
    }

    // These strings own the bytes that info points to, so they must live until RateURLEx returns.
    const std::string host = url.GetHost();
    const std::string path = url.GetPath();
    const std::string userAgent = FieldText(request.szUserAgent);

    std::string address;
    // Resolving needs both switches. With dwEnablePharm 1 and dwEnableDnoDns 0 the address stays
    // empty, and the engine gets an empty text instead of a null pointer.
    if (cfg.dwEnablePharm != 0 && cfg.dwEnableDnoDns != 0)
        address = ResolveForPharming(g_pHostParam.load(), host, kLogSource);

    ZY_UF_URL_INFO info;
    std::memset(&info, 0, sizeof info);
    // Only the value 1 sets the flag; a request flag of 2 is sent as 0.
    info.dwRequestFlag = request.dwRequestFlag == 1 ? 1 : 0;
    info.dwIsHttps = url.GetScheme() == URL_SCHEME_HTTPS ? 1 : 0;
    info.pcszHost = host.c_str();
    info.dwHostLength = static_cast<uint32_t>(host.size());
    info.pcszPath = path.c_str();
    info.dwPathLength = static_cast<uint32_t>(path.size());
    info.pcszUserAgent = userAgent.c_str();
    info.dwUserAgentLength = static_cast<uint32_t>(userAgent.size());

    ZY_UF_RATING_RESULT result;
    // Zeroed so that the score and flags read as 0 when a failed call writes nothing;
    // IsSafeUrlError looks at the score even after a failure.
    std::memset(&result, 0, sizeof result);
    const uint32_t port = PortNumber(url.GetPort());
    // The pharming check needs the library to see an address argument, empty
    // when nothing was resolved; without it no address is given at all.
    const char *ip = cfg.dwEnablePharm != 0 ? address.c_str() : nullptr;

    const int32_t status = g_zyufeLib.RateURLEx()(1, &info, port, ip, &result);

    // Asked before the general failure branch, otherwise a URL marked as safe would be judged by
    // dwErrMode and could be blocked.
    if (IsSafeUrlError(status, result)) {
        m_verdict.dwVerdict = 0;
        m_verdict.dwReason = ZYPE_REASON_LIST;
    } else if (status > 0) {
        ZY_LOG(ZyCommon::kLogLevelInfo, "%s",
               RatingSourceBitText(result.dwFlags & ZY_UF_RATING_SOURCE_MASK));
        CheckRating(result, config);
        ZY_LOG(ZyCommon::kLogLevelInfo, "Checking finished, Result (%s) Type (%#x)",
               m_verdict.dwVerdict != 0 ? "BLOCK" : "PASS", m_verdict.dwReason);
    } else {
        const std::string urlText = FieldText(request.szUrl);
        const std::string proxyServer = FieldText(cfg.szProxyServer);
        ZY_LOG(ZyCommon::kLogLevelError,
               "Rating Failed (ErrCode=%d, Url=\"%s\", ErrMode=%d, EnableProxy=%d, Proxy=\"%s\")",
               status, urlText.c_str(), static_cast<int>(cfg.dwErrMode),
               cfg.dwEnableProxy != 0 ? 1 : 0, proxyServer.c_str());
        // The error mode decides when no rating was obtained: non-zero blocks the URL, 0 lets it
        // pass. The error category is recorded in both cases, so a pass caused by a failure can be
        // told from a rated one.
        m_verdict.dwVerdict = cfg.dwErrMode != 0 ? 1 : 0;
        m_verdict.strCategoryCode = Policy::kCodeRatingError;
    }
    // A failed rating also returns ZYPE_OK, since the error mode has already made a verdict of it.
    return ZYPE_OK;
}

bool CUrlServerLookup::IsSafeUrlError(int32_t status, const ZY_UF_RATING_RESULT &result) const
{
    const bool safeStatus = status == ZY_UF_E_SAFE_URL_311 || status == ZY_UF_E_SAFE_URL_310 ||
                            status == ZY_UF_E_SAFE_URL_308;
    // Status and score must both match. One of the three statuses with any other score is handled
    // as an ordinary failure.
    if (!safeStatus || result.ui8CredScore != Policy::kSafeUrlScore)
        return false;
    ZY_LOG(ZyCommon::kLogLevelInfo, "special error handling for safe URLs. err=%d, score=%d",
           status, static_cast<int>(Policy::kSafeUrlScore));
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
    // The length is that of the destination, so the engine's array must be at least as long as the
    // one in RatingVerdictInput.
    std::memcpy(rating.ai8Categories, result.ai8Categories, sizeof rating.ai8Categories);
    rating.dwCredLevel = result.dwCredLevel;
    rating.ui8CredScore = result.ui8CredScore;
    // Handed on as a pointer, so the result must stay valid until the check below is finished.
    rating.pcszRealIP = result.pcszRealIP;

    const RatingPolicy policy{config->m_cfg, config->GetBlockCategories(),
                              config->GetBlockPhishCategories(), config->GetBlockCategoryBytes(),
                              config->GetBlockPhishCategoryBytes()};

    ::CheckRating(rating, policy, m_verdict, kLogSource);
}
