/*
 * Turns the host configuration into the fixed-size records that are delivered as configuration
 * items. Each Fill function caps the number of entries, writes the texts through CopyText, which
 * zeroes the rest of a field, and stores the capped count. ItemSize and CountOffset describe the
 * same records by type number, so they have to change together with the layouts.
 */
#include "HostItems.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace HostItems {

void CopyText(char *field, size_t size, std::string_view text)
{
    // Excess bytes are cut: abcdef in a field of 4 gives abcd and the memset then covers 0 bytes,
    // while abc in a field of 8 gets 5 zeros.
    const size_t length = std::min(size, text.size());
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, size - length);
}

void FillCategories(const CHostConfiguration &config, ZypeCategoryList &out)
{
    // Clears the records past the count too, so no old memory contents are delivered in them.
    std::memset(&out, 0, sizeof(out));
    const size_t count = std::min<size_t>(config.m_vecCategories.size(), ZYPE_TABLE_MAX);
    for (size_t i = 0; i < count; ++i) {
        CopyText(out.records[i].szCode, config.m_vecCategories[i].m_strCode);
        CopyText(out.records[i].szName, config.m_vecCategories[i].m_strName);
    }
    out.dwCount = static_cast<uint32_t>(count);
}

void FillGroups(const CHostConfiguration &config, ZypeCategoryGroupList &out)
{
    std::memset(&out, 0, sizeof(out));
    const size_t count = std::min<size_t>(config.m_vecGroups.size(), ZYPE_TABLE_MAX);
    for (size_t i = 0; i < count; ++i) {
        CopyText(out.records[i].szId, config.m_vecGroups[i].m_strId);
        CopyText(out.records[i].szName, config.m_vecGroups[i].m_strName);
        CopyText(out.records[i].szCategories, config.m_vecGroups[i].m_strCategories);
    }
    out.dwCount = static_cast<uint32_t>(count);
}

void FillGroupValues(const CHostConfiguration &config, ZypeGroupValueList &out)
{
    std::memset(&out, 0, sizeof(out));
    const size_t count = std::min<size_t>(config.m_vecGroupValues.size(), ZYPE_TABLE_MAX);
    for (size_t i = 0; i < count; ++i) {
        out.records[i].dwValue = config.m_vecGroupValues[i].m_dwValue;
        CopyText(out.records[i].szGroups, config.m_vecGroupValues[i].m_strGroups);
    }
    out.dwCount = static_cast<uint32_t>(count);
}

void FillList(const CHostConfiguration &config, uint32_t listType, ZypeUrlList &out)
{
    // Type 0 means the whitelist; any other value selects the blacklist.
    const auto &entries = listType == 0 ? config.m_vecWhitelist : config.m_vecBlacklist;
    const size_t count = std::min<size_t>(entries.size(), ZYPE_URL_LIST_MAX);
    // Every byte is written once: each entry with the zeros after it, then
    // the unused entries (a full list is a megabyte).
    out.dwListType = listType;
    for (size_t i = 0; i < count; ++i) {
        CopyText(out.szEntries[i], entries[i]);
    }
    // Points at the first unused entry. With 2 of 500 used, 498 entries are zeroed; with a full
    // list it points one past the end and the length is 0.
    char *const unused = &out.szEntries[0][0] + count * sizeof(out.szEntries[0]);
    std::memset(unused, 0, (ZYPE_URL_LIST_MAX - count) * sizeof(out.szEntries[0]));
    out.dwCount = static_cast<uint32_t>(count);
}

size_t ItemSize(uint32_t type)
{
    switch (type) {
    case ZYPE_CFG_URL_LIST:
        return sizeof(ZypeUrlList);
    case ZYPE_CFG_CATEGORIES:
        return sizeof(ZypeCategoryList);
    case ZYPE_CFG_CATEGORY_GROUPS:
        return sizeof(ZypeCategoryGroupList);
    case ZYPE_CFG_MAIN:
        return sizeof(ZypeURLFilterConfig);
    case ZYPE_CFG_GROUP_VALUES:
        return sizeof(ZypeGroupValueList);
    default:
        return 0;
    }
}

size_t CountOffset(uint32_t type)
{
    switch (type) {
    case ZYPE_CFG_URL_LIST:
        return offsetof(ZypeUrlList, dwCount);
    case ZYPE_CFG_CATEGORIES:
    case ZYPE_CFG_CATEGORY_GROUPS:
    case ZYPE_CFG_GROUP_VALUES:
        // These lists carry the count as their first field, so 0 is a real offset and the default
        // has to answer with SIZE_MAX.
        return 0;
    default:
        return SIZE_MAX;
    }
}

} // namespace HostItems
