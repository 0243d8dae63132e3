#include "config/UrlFilterConfig.h"

#include <cstring>
#include <new>

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/LogSafeText.h"
#include "config/Csv.h"
#include "config/UrlFilterConfigText.h"

namespace {
constexpr char kLogSource[] = "UrlFilterConfig";

using namespace UrlFilterConfigText;

// Searches one group table in ascending id order.
const CUrlCategoryGroup *FindGroupContaining(const std::map<std::string, CUrlCategoryGroup> &groups,
                                             const std::string &code)
{
    for (const auto &[id, group] : groups) {
        if (group.m_strCategories.find(code) != std::string::npos) {
            return &group;
        }
    }
    return nullptr;
}
} // namespace

CUrlFilterConfig::CUrlFilterConfig()
    : m_vecPseudoCodes{"L0", "L1", "L2", "L3", "WR", "DS", "UD", "ER"}
{
    std::memset(&m_cfg, 0, sizeof(m_cfg));
}

CUrlFilterConfig::~CUrlFilterConfig() = default;

int32_t CUrlFilterConfig::Load()
{
    if (m_pFunc == nullptr) {
        ZY_LOG(ZyCommon::kLogLevelError, "Not initialized (m_pFunc is NULL)");
        return ZYPE_E_FAIL;
    }
    try {
        int32_t result = ReadMainBlock();
        if (result != ZYPE_OK) {
            return result;
        }
        LogConfiguration();
        PrepareMainBlock();
        // The group tables compare against the upper-cased block setting, and
        // the blocked-category texts are built from the finished group tables.
        if ((result = ReadGroupValues()) != ZYPE_OK || (result = ReadCategoryGroups()) != ZYPE_OK) {
            return result;
        }
        BuildBlockCategoryTexts();
        if ((result = ReadCategories()) != ZYPE_OK ||
            (result = ReadContentScanSettings()) != ZYPE_OK) {
            return result;
        }
    } catch (const std::bad_alloc &) {
        ZY_LOG(ZyCommon::kLogLevelError, "Some STL function threw std::bad_alloc");
        return ZYPE_E_NO_MEMORY;
    }
    return ZYPE_OK;
}

int32_t CUrlFilterConfig::ReadItem(uint32_t type, void *buffer, uint64_t capacity) const
{
    if (m_pFunc->pfnReadConfig == nullptr) {
        ZY_LOG(ZyCommon::kLogLevelError, "Host offers no configuration read (type=%d)",
               static_cast<int>(type));
        return ZYPE_E_FAIL;
    }
    uint64_t size = capacity;
    const int32_t result = m_pFunc->pfnReadConfig(0, ZYPE_MODULE_ID, type, buffer, &size);
    if (result != ZYPE_OK) {
        ZY_LOG(ZyCommon::kLogLevelError, "Failed to read configuration (type=%d, lRet=%ld)",
               static_cast<int>(type), static_cast<long>(result));
    }
    return result;
}

int32_t CUrlFilterConfig::ReadMainBlock() { return ReadItem(ZYPE_CFG_MAIN, &m_cfg, sizeof(m_cfg)); }

void CUrlFilterConfig::PrepareMainBlock()
{
    AsciiUpperInPlace(m_cfg.szBlockCategoryGroups);

    CCsv extensions;
    extensions.Split(FixedText(m_cfg.szExclusionExtensions));
    for (std::string &extension : extensions.m_lstItems) {
        AsciiLowerInPlace(extension);
        m_setExclusionExts.insert(std::move(extension));
    }
}

bool CUrlFilterConfig::IsPseudoCode(const std::string &code) const
{
    for (const std::string &pseudo : m_vecPseudoCodes) {
        if (pseudo == code) {
            return true;
        }
    }
    return false;
}

bool CUrlFilterConfig::FindCategory(const std::string &code, CUrlCategory &out) const
{
    if (code.empty()) {
        return false;
    }
    const auto it = m_mapCategories.find(code);
    if (it == m_mapCategories.end()) {
        return false;
    }
    out = it->second;
    return true;
}

bool CUrlFilterConfig::FindCategoryGroup(const std::string &code, CUrlCategoryGroup &out) const
{
    if (code.empty()) {
        return false;
    }
    for (const auto *groups : {&m_mapBlockGroups, &m_mapPhishGroups, &m_mapOtherGroups}) {
        if (const CUrlCategoryGroup *group = FindGroupContaining(*groups, code)) {
            out = *group;
            return true;
        }
    }
    return false;
}

uint32_t CUrlFilterConfig::GetGroupValue(const std::string &groupId) const
{
    for (const auto &[value, text] : m_lstGroupValues) {
        if (text.find(groupId) != std::string::npos) {
            return value;
        }
    }
    return 0;
}

const std::string &CUrlFilterConfig::GetBlockCategories() const { return m_strBlockCategories; }

const std::string &CUrlFilterConfig::GetBlockPhishCategories() const
{
    return m_strBlockPhishCategories;
}

bool CUrlFilterConfig::IsExcludedExtension(const char *extension) const
{
    if (extension == nullptr) {
        return false;
    }
    // Every configured item comes from one fixed array, so a longer extension
    // cannot match; the lowered copy stays on the stack (no allocation per scan).
    char lowered[sizeof(m_cfg.szExclusionExtensions)];
    size_t length = 0;
    for (; extension[length] != '\0'; ++length) {
        if (length == sizeof(lowered)) {
            return false;
        }
        lowered[length] = AsciiLower(extension[length]);
    }
    if (m_setExclusionExts.find(std::string_view(lowered, length)) == m_setExclusionExts.end()) {
        return false;
    }
    ZY_LOG(ZyCommon::kLogLevelEntry, "Exclusion extension: '%s'",
           ZyCommon::LogSafeText(extension).c_str());
    return true;
}

uint32_t CUrlFilterConfig::GetContentScanThreshold() const { return m_dwContentScanThreshold; }
