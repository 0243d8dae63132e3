// The tables built from the host's items: group values (type 5), category
// groups (type 3), categories (type 2), and the content-scan settings.
#include <memory>
#include <unordered_set>

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/LogSafeText.h"
#include "config/Csv.h"
#include "config/UrlFilterConfig.h"
#include "config/UrlFilterConfigText.h"

namespace {
constexpr char kLogSource[] = "UrlFilterConfig";

using namespace UrlFilterConfigText;

// The records hold at most 256 entries; a larger count never reads past them.
uint32_t UsableCount(uint32_t count, uint32_t type)
{
    // A count equal to the limit passes unchanged, since valid indexes end one below it. A count
    // of 300 with 256 records is logged and cut to 256, so the callers can loop on the result
    // without a bound check of their own.
    if (count <= ZYPE_TABLE_MAX) {
        return count;
    }
    ZY_LOG(ZyCommon::kLogLevelInfo,
           "Configuration type=%d holds count %lu, only the first %d records are used",
           static_cast<int>(type), static_cast<unsigned long>(count), ZYPE_TABLE_MAX);
    return ZYPE_TABLE_MAX;
}

// The items of a comma-separated setting, for exact membership questions.
std::unordered_set<std::string> ItemSet(std::string_view text)
{
    CCsv items;
    items.Split(text);
    // Duplicate items collapse and the comparison is by exact bytes, so callers must bring both
    // sides to the same case before they ask.
    return {items.m_lstItems.begin(), items.m_lstItems.end()};
}

// The category codes of the groups in ascending id order, each code once.
std::string CollectCategories(const std::map<std::string, CUrlCategoryGroup> &groups)
{
    CCsv collected;
    // The set only answers whether a code was met before; the list in collected keeps the order of
    // first appearance. Groups with the codes A,B and then B,C leave A, B, C in the list.
    std::unordered_set<std::string> seen;
    CCsv categories;
    for (const auto &[id, group] : groups) {
        categories.Split(group.m_strCategories);
        for (std::string &code : categories.m_lstItems) {
            // insert copies the code into the set, so the string is still whole when the next line
            // moves it out. Moving it before the test would record an emptied string.
            if (seen.insert(code).second) {
                collected.m_lstItems.push_back(std::move(code));
            }
        }
    }
    return collected.ToString();
}
} // namespace

int32_t CUrlFilterConfig::ReadGroupValues()
{
    // Allocated on the heap because the structure carries the whole fixed record table, which is
    // large for a stack frame.
    auto list = std::make_unique<ZypeGroupValueList>();
    const int32_t result = ReadItem(ZYPE_CFG_GROUP_VALUES, list.get(), sizeof(*list));
    // A failed read returns before the member list is touched, so no partial entries are added.
    if (result != ZYPE_OK) {
        return result;
    }
    const uint32_t count = UsableCount(list->dwCount, ZYPE_CFG_GROUP_VALUES);
    for (uint32_t i = 0; i < count; ++i) {
        const ZypeGroupValueRecord &record = list->records[i];
        // Entries are appended in the host's order and equal values are kept side by side; nothing
        // here clears the list first.
        m_lstGroupValues.emplace_back(record.dwValue, FixedString(record.szGroups));
    }
    return ZYPE_OK;
}

int32_t CUrlFilterConfig::ReadCategoryGroups()
{
    auto list = std::make_unique<ZypeCategoryGroupList>();
    const int32_t result = ReadItem(ZYPE_CFG_CATEGORY_GROUPS, list.get(), sizeof(*list));
    if (result != ZYPE_OK) {
        return result;
    }
    // m_cfg must already hold the main settings when this runs. The items are compared as stored
    // there with upper-cased group ids, so a lower-case item would match no group.
    const std::unordered_set<std::string> blockIds =
        ItemSet(FixedText(m_cfg.szBlockCategoryGroups));
    // As delivered: group ids are upper-cased, this setting is not.
    const std::unordered_set<std::string> phishIds =
        ItemSet(FixedText(m_cfg.szBlockPhishCategoryGrps));

    CCsv codes;
    const uint32_t count = UsableCount(list->dwCount, ZYPE_CFG_CATEGORY_GROUPS);
    for (uint32_t i = 0; i < count; ++i) {
        const ZypeCategoryGroupRecord &record = list->records[i];
        CUrlCategoryGroup group(FixedString(record.szId), FixedString(record.szName),
                                FixedString(record.szCategories));
        // Both fields are upper-cased before any lookup, because the id becomes the map key and
        // the codes are tested and later collected in this form.
        AsciiUpperInPlace(group.m_strId);
        AsciiUpperInPlace(group.m_strCategories);

        // Each record lands in exactly one map. The block setting comes first, then a pseudo code,
        // then the phishing setting, and what is left goes to the other groups; an id named in
        // both settings therefore counts as blocked.
        bool blocked = blockIds.count(group.m_strId) != 0;
        // The codes are split only when the setting did not already decide, and one pseudo code is
        // enough to end the search.
        if (!blocked) {
            // A group holding a pseudo code is blocked whatever the setting says.
            codes.Split(group.m_strCategories);
            for (const std::string &code : codes.m_lstItems) {
                if (IsPseudoCode(code)) {
                    blocked = true;
                    break;
                }
            }
        }

        if (blocked) {
            // Only a repeated blocked group is logged. In all three maps a later record replaces
            // an earlier one with the same id, but only within its own map.
            if (m_mapBlockGroups.count(group.m_strId) != 0) {
                ZY_LOG(ZyCommon::kLogLevelInfo,
                       "Category group %s is duplicated, the latter one will be used",
                       ZyCommon::LogSafeText(group.m_strId).c_str());
            }
            // The key is copied out first because the group that holds it is moved into the map by
            // the same call.
            const std::string id = group.m_strId;
            m_mapBlockGroups.insert_or_assign(id, std::move(group));
        } else if (phishIds.count(group.m_strId) != 0) {
            const std::string id = group.m_strId;
            m_mapPhishGroups.insert_or_assign(id, std::move(group));
        } else {
            const std::string id = group.m_strId;
            m_mapOtherGroups.insert_or_assign(id, std::move(group));
        }
    }
    return ZYPE_OK;
}

// Needs the maps filled by ReadCategoryGroups, so it must run after it. The two texts are built
// independently: a code found in both a blocked and a phishing group appears in both, and the
// other groups add to neither.
void CUrlFilterConfig::BuildBlockCategoryTexts()
{
    m_strBlockCategories = CollectCategories(m_mapBlockGroups);
    m_strBlockPhishCategories = CollectCategories(m_mapPhishGroups);
}

int32_t CUrlFilterConfig::ReadCategories()
{
    auto list = std::make_unique<ZypeCategoryList>();
    const int32_t result = ReadItem(ZYPE_CFG_CATEGORIES, list.get(), sizeof(*list));
    if (result != ZYPE_OK) {
        return result;
    }
    const uint32_t count = UsableCount(list->dwCount, ZYPE_CFG_CATEGORIES);
    for (uint32_t i = 0; i < count; ++i) {
        const ZypeCategoryRecord &record = list->records[i];
        std::string code = FixedString(record.szCode);
        // Upper-casing before the lookup makes codes that differ only in case, such as ab and AB,
        // one entry.
        AsciiUpperInPlace(code);
        if (m_mapCategories.count(code) != 0) {
            ZY_LOG(ZyCommon::kLogLevelInfo,
                   "Category %s is duplicated, the latter one will be used",
                   ZyCommon::LogSafeText(code).c_str());
        }
        // The category takes its code before the next line moves the same string into the map as
        // the key; swapping the two would build it from a moved-from string.
        CUrlCategory category(code, FixedString(record.szName));
        m_mapCategories.insert_or_assign(std::move(code), std::move(category));
    }
    return ZYPE_OK;
}

int32_t CUrlFilterConfig::ReadContentScanSettings()
{
    // The extended read is an optional entry of the host's function table, so it is tested before
    // the call.
    if (m_pFunc->pfnReadConfigEx == nullptr) {
        ZY_LOG(ZyCommon::kLogLevelError, "Host offers no extended configuration read");
        return ZYPE_E_FAIL;
    }
    // Zeroed first, so a field that the host leaves unwritten reads as 0.
    ZypeContentScanConfig settings{};
    uint64_t size = sizeof(settings);
    const int32_t result =
        m_pFunc->pfnReadConfigEx(0, ZYPE_MODULE_ID, ZYPE_CFG_MAIN, 0, &settings, &size);
    if (result != ZYPE_OK) {
        ZY_LOG(ZyCommon::kLogLevelError,
               "Failed to read HTTP Content Scan configuration (lRet=%ld)",
               static_cast<long>(result));
        return result;
    }
    // Reached only after a successful read; on failure the threshold keeps its earlier value.
    m_dwContentScanThreshold = settings.dwContentScanThreshold;
    return ZYPE_OK;
}
