// The "Configurations:" lines: every field of the main block as the host
// delivered it, except the proxy password and the rating engine's init texts.
#include "config/UrlFilterConfig.h"

#include "ZyCommon/DebugLog.h"
#include "config/UrlFilterConfigText.h"

namespace {
constexpr char kLogSource[] = "UrlFilterConfig";
// One level for every line, so the block is logged or suppressed as a whole.
constexpr uint32_t kInfo = ZyCommon::kLogLevelInfo;

using UrlFilterConfigText::LogText;

// "%lu" takes a long, which is 32 bits on Windows and 64 on Linux.
unsigned long Unsigned(uint32_t value) { return static_cast<unsigned long>(value); }

// Shows values with the top bit set as negative numbers: 0xFFFFFFFF prints as -1 instead of
// 4294967295.
int Signed(uint32_t value) { return static_cast<int>(static_cast<int32_t>(value)); }
} // namespace

// Load calls this right after the main block has been read. It reads m_cfg alone and changes
// nothing, so PrepareMainBlock still finds the block as delivered.
void CUrlFilterConfig::LogConfiguration() const
{
    // The lines are written before the tables are read, so they are there to consult even when a
    // later step makes Load fail.
    ZY_LOG(kInfo, "Configurations:");
    ZY_LOG(kInfo, "  dwMode                = %lu", Unsigned(m_cfg.dwMode));
    ZY_LOG(kInfo, "  dwEnableServerLookup  = %lu", Unsigned(m_cfg.dwEnableServerLookup));
    // The LogText result is a temporary that lasts until the end of the statement, so its sz must
    // be used here and not kept in a variable.
    ZY_LOG(kInfo, "  szBlockCategoryGroups = \"%s\"", LogText(m_cfg.szBlockCategoryGroups).sz);
    ZY_LOG(kInfo, "  dwEnableProxy         = %lu", Unsigned(m_cfg.dwEnableProxy));
    ZY_LOG(kInfo, "  szProxyServer         = \"%s\"", LogText(m_cfg.szProxyServer).sz);
    ZY_LOG(kInfo, "  dwProxyPort           = %lu", Unsigned(m_cfg.dwProxyPort));
    ZY_LOG(kInfo, "  szProxyUser           = \"%s\"", LogText(m_cfg.szProxyUser).sz);
    ZY_LOG(kInfo, "  dwCacheSize     = %lu", Unsigned(m_cfg.dwCacheSize));
    ZY_LOG(kInfo, "  dwCacheLifetime       = %lu", Unsigned(m_cfg.dwCacheLifetime));
    ZY_LOG(kInfo, "  szLookupServer        = \"%s\"", LogText(m_cfg.szLookupServer).sz);
    ZY_LOG(kInfo, "  dwLookupPort          = %lu", Unsigned(m_cfg.dwLookupPort));
    ZY_LOG(kInfo, "  dwLookupTimeout       = %lu", Unsigned(m_cfg.dwLookupTimeout));
    ZY_LOG(kInfo, "  szExclusionExtensions = \"%s\"", LogText(m_cfg.szExclusionExtensions).sz);
    ZY_LOG(kInfo, "  dwErrMode                = %lu", Unsigned(m_cfg.dwErrMode));
    ZY_LOG(kInfo, "  dwCategoryNonBlock                = %lu", Unsigned(m_cfg.dwCategoryNonBlock));
    ZY_LOG(kInfo, "  dwPharmingNonBlock                = %lu", Unsigned(m_cfg.dwPharmingNonBlock));
    ZY_LOG(kInfo, "  dwNotifyAll                = %lu", Unsigned(m_cfg.dwNotifyAll));
    // Printed as eight hexadecimal digits with leading zeros: a value of 26 appears as 0x0000001A.
    // The cast gives %X the unsigned int it expects.
    ZY_LOG(kInfo, "  dwRatingType = \"0x%08X\"", static_cast<unsigned int>(m_cfg.dwRatingType));
    // From here on, most numbers are printed inside quotes too, so quotes in the log do not mark a
    // text field.
    ZY_LOG(kInfo, "  dwEnableCategoryChk = \"%lu\"", Unsigned(m_cfg.dwEnableCategoryChk));
    ZY_LOG(kInfo, "  dwEnablePharm = \"%lu\"", Unsigned(m_cfg.dwEnablePharm));
    ZY_LOG(kInfo, "  dwEnableZyufeLog = \"%lu\"", Unsigned(m_cfg.dwEnableZyufeLog));
    ZY_LOG(kInfo, "  dwZyufeLogLevel = \"%lu\"", Unsigned(m_cfg.dwZyufeLogLevel));
    ZY_LOG(kInfo, "  dwEnableCredibilityChk = \"%lu\"", Unsigned(m_cfg.dwEnableCredibilityChk));
    ZY_LOG(kInfo, "  dwCredibilityNonBlock = \"%lu\"", Unsigned(m_cfg.dwCredibilityNonBlock));
    // This value and the two credibility score settings below go through Signed, so a negative
    // setting stays readable in the log.
    ZY_LOG(kInfo, "  dwUserDefinedCredLevel = \"%d\"", Signed(m_cfg.dwUserDefinedCredLevel));
    ZY_LOG(kInfo, "  dwUseCredScore = \"%d\"", Signed(m_cfg.dwUseCredScore));
    ZY_LOG(kInfo, "  dwCredScrThreshold = \"%d\"", Signed(m_cfg.dwCredScrThreshold));
    ZY_LOG(kInfo, "  dwEnablePhishChk = \"%lu\"", Unsigned(m_cfg.dwEnablePhishChk));
    ZY_LOG(kInfo, "  dwPhishNonBlock                = %lu", Unsigned(m_cfg.dwPhishNonBlock));
    ZY_LOG(kInfo, "  szBlockPhishCategoryGrps = \"%s\"",
           LogText(m_cfg.szBlockPhishCategoryGrps).sz);
    ZY_LOG(kInfo, "  dwEnableDnoDns = \"%lu\"", Unsigned(m_cfg.dwEnableDnoDns));
    // The group tables and the content scan threshold are not listed, because at this point in
    // Load they still have their initial, empty or zero values.
    ZY_LOG(kInfo, "  dwEnableZyufeDns = \"%lu\"", Unsigned(m_cfg.dwEnableZyufeDns));
}
