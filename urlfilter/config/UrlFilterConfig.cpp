/*
 * Loads one configuration snapshot from the host and answers lookups on it. Load reads the main
 * block, logs it, normalizes it, fills the tables and finally indexes them; each step relies on
 * the ones before it. Lookups use the indexes when these are built and cover the key, and
 * otherwise search the tables in the same order, so both ways give the same answer. After Load the
 * object is only read, and its destructor passes the big tables to CRetiredTables.
 */
#include "config/UrlFilterConfig.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/LogSafeText.h"
#include "config/Csv.h"
#include "config/Policy.h"
#include "config/RetiredTables.h"
#include "config/UrlFilterConfigText.h"

namespace {
constexpr char kLogSource[] = "UrlFilterConfig";

using namespace UrlFilterConfigText;

// Searches one group table in ascending id order.
const CUrlCategoryGroup *FindGroupContaining(const std::map<std::string, CUrlCategoryGroup> &groups,
                                             const std::string &code)
{
    // The map iterates by ascending id, so the lowest id wins when several groups contain the
    // code.
    for (const auto &[id, group] : groups) {
        if (group.m_strCategories.find(code) != std::string::npos) {
            return &group;
        }
    }
    return nullptr;
}
} // namespace

CUrlFilterConfig::CUrlFilterConfig()
    : m_vecPseudoCodes{Policy::kCodeCredLevel[0], Policy::kCodeCredLevel[1],
                       Policy::kCodeCredLevel[2], Policy::kCodeCredLevel[3],
                       Policy::kCodeCredScore,    Policy::kCodePharming,
                       Policy::kCodeListDecision, Policy::kCodeRatingError}
{
    // An all-zero block has empty texts and zero numbers until the host fills it.
    std::memset(&m_cfg, 0, sizeof(m_cfg));
}

// The tables go to be freed by the next load or ZypeExit (RetiredTables.h).
CUrlFilterConfig::~CUrlFilterConfig() { CRetiredTables::Keep(*this); }

// A failure at any step returns at once and leaves the tables partly filled with m_bLookupsIndexed
// still false, so a snapshot whose Load failed is not fit for use.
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
        // Logging comes before PrepareMainBlock, which upper-cases the group setting in place; the
        // other way round the log would not show the host's own text.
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
        // Must stay last: the indexes keep pointers into the group maps and positions in the group
        // value list, so a later change to those tables would make them stale.
        IndexLookups();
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
    // The host receives the address of this local copy. Success is judged by the result code
    // alone.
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
        // The length is taken before the move empties the string. "exe,,html" sets bits 3, 0 and
        // 4, giving 25; an empty setting has no items and leaves the mask 0. The cap at 63 keeps
        // the shift within 64 bits.
        m_qwExclusionLengths |= uint64_t{1} << std::min<size_t>(extension.size(), 63);
        m_setExclusionExts.insert(std::move(extension));
    }
}

bool CUrlFilterConfig::IsPseudoCode(const std::string &code) const
{
    // The whole code must match, case included, unlike the substring match used for groups.
    for (const std::string &pseudo : m_vecPseudoCodes) {
        if (pseudo == code) {
            return true;
        }
    }
    return false;
}

bool CUrlFilterConfig::FindCategory(const std::string &code, CUrlCategory &out) const
{
    const CUrlCategory *found = FindCategory(code);
    if (found == nullptr) {
        return false;
    }
    // The output is written only on success; after false it still holds what the caller put there.
    out = *found;
    return true;
}

const CUrlCategory *CUrlFilterConfig::FindCategory(const std::string &code) const
{
    if (code.empty()) {
        return nullptr;
    }
    const auto it = m_mapCategories.find(code);
    return it == m_mapCategories.end() ? nullptr : &it->second;
}

bool CUrlFilterConfig::FindCategoryGroup(const std::string &code, CUrlCategoryGroup &out) const
{
    const CUrlCategoryGroup *found = FindCategoryGroup(code);
    if (found == nullptr) {
        return false;
    }
    out = *found;
    return true;
}

const CUrlCategoryGroup *CUrlFilterConfig::FindCategoryGroup(const std::string &code) const
{
    // An empty code is a substring of every text and would match the first group, so it is turned
    // away here.
    if (code.empty()) {
        return nullptr;
    }
    const CUrlCategoryGroup *found = nullptr;
    // False means that the index cannot answer and the tables must be searched. True with a null
    // group is a final "none".
    if (!FindGroupByIndex(code, found)) {
        // This table order decides which group wins and must stay the same as in IndexLookups.
        for (const auto *groups : {&m_mapBlockGroups, &m_mapPhishGroups, &m_mapOtherGroups}) {
            if ((found = FindGroupContaining(*groups, code)) != nullptr) {
                break;
            }
        }
    }
    return found;
}

const CUrlCategoryGroup *CUrlFilterConfig::FindCredLevelGroup(uint32_t level) const
{
    // Level 7, for example, reads as "L0"; the check also keeps both array accesses in range.
    if (level >= Policy::kCredLevelCount)
        level = 0;
    if (m_bLookupsIndexed)
        return m_apCredLevelGroups[level];
    return FindCategoryGroup(Policy::kCodeCredLevel[level]);
}

uint32_t CUrlFilterConfig::GetGroupValue(const std::string &groupId) const
{
    // An empty id is covered as well and yields the first record's value, just as the text search
    // would. A result of 0 can mean either no match or a record whose value is 0.
    if (m_bLookupsIndexed && CSubstringIndex::Covers(groupId)) {
        const size_t index = m_groupValueIndex.Find(groupId);
        return index == CSubstringIndex::kNone ? 0 : m_vecGroupValues[index];
    }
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

const CCategoryByteSet *CUrlFilterConfig::GetBlockCategoryBytes() const
{
    // One flag stands for all indexes, so the byte set is withheld if either text index was
    // refused.
    return m_bLookupsIndexed ? &m_blockCategoryBytes : nullptr;
}

const CCategoryByteSet *CUrlFilterConfig::GetBlockPhishCategoryBytes() const
{
    return m_bLookupsIndexed ? &m_blockPhishCategoryBytes : nullptr;
}

// Appends to the vectors without clearing them, so it may run only once per snapshot.
void CUrlFilterConfig::IndexLookups()
{
    // Group ids and codes come from three-byte fields, so every lookup of a
    // loaded snapshot is covered by the indexes; longer keys still search.
    std::vector<std::string_view> texts;
    for (const auto *groups : {&m_mapBlockGroups, &m_mapPhishGroups, &m_mapOtherGroups}) {
        for (const auto &[id, group] : *groups) {
            // Map nodes do not move, so the pointer stays valid while the snapshot lives. The
            // position here equals the text's position in the index, which FindGroupByIndex relies
            // on.
            m_vecGroupOrder.push_back(&group);
            texts.emplace_back(group.m_strCategories);
        }
    }
    const bool groupsIndexed = m_groupIndex.Build(texts);
    texts.clear();
    for (const auto &[value, text] : m_lstGroupValues) {
        m_vecGroupValues.push_back(value);
        texts.emplace_back(text);
    }
    const bool valuesIndexed = m_groupValueIndex.Build(texts);
    m_blockCategoryBytes.Build(m_strBlockCategories);
    m_blockPhishCategoryBytes.Build(m_strBlockPhishCategories);
    // The tables hold at most 256 records each, so both indexes always build.
    m_bLookupsIndexed = groupsIndexed && valuesIndexed;
    static_assert(sizeof(m_apCredLevelGroups) / sizeof(m_apCredLevelGroups[0]) ==
                  Policy::kCredLevelCount);
    // Runs after the flag is set so that these lookups can already use the group index.
    for (uint32_t level = 0; level < Policy::kCredLevelCount; ++level)
        m_apCredLevelGroups[level] = FindCategoryGroup(Policy::kCodeCredLevel[level]);
}

bool CUrlFilterConfig::FindGroupByIndex(const std::string &code,
                                        const CUrlCategoryGroup *&group) const
{
    if (!m_bLookupsIndexed || !CSubstringIndex::Covers(code)) {
        return false;
    }
    const size_t index = m_groupIndex.Find(code);
    group = index == CSubstringIndex::kNone ? nullptr : m_vecGroupOrder[index];
    return true;
}

bool CUrlFilterConfig::IsExcludedExtension(const char *extension) const
{
    return extension != nullptr && IsExcludedExtension(std::string_view(extension));
}

bool CUrlFilterConfig::IsExcludedExtension(std::string_view extension) const
{
    // Every configured item comes from one fixed array, so a longer extension
    // cannot match; the lowered copy stays on the stack (no allocation per scan).
    char lowered[sizeof(m_cfg.szExclusionExtensions)];
    // With "exe,html" configured the mask is 24, so "js" fails on bit 2 without being lowered.
    // Lengths of 63 and more share one bit, so the size test is still needed to keep the loop
    // inside the buffer.
    if (((m_qwExclusionLengths >> std::min<size_t>(extension.size(), 63)) & 1) == 0 ||
        extension.size() >= sizeof(lowered)) {
        return false;
    }
    for (size_t i = 0; i < extension.size(); ++i) {
        lowered[i] = AsciiLower(extension[i]);
    }
    // The set's transparent comparison accepts the view directly, so no string is built for the
    // search.
    if (m_setExclusionExts.find(std::string_view(lowered, extension.size())) ==
        m_setExclusionExts.end()) {
        return false;
    }
    ZY_LOG(ZyCommon::kLogLevelEntry, "Exclusion extension: '%s'",
           ZyCommon::LogSafeText(std::string(extension)).c_str());
    return true;
}

uint32_t CUrlFilterConfig::GetContentScanThreshold() const { return m_dwContentScanThreshold; }
