// The plain searches that the snapshot's group indexes and category byte
// tables replace: the reference for the tests and the fuzz targets.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "config/Csv.h"
#include "config/UrlFilterConfig.h"
#include "verdict/RatingVerdict.h"

namespace GroupLookupReference {

// Searches the block, phish and other groups in that order, and each map in key order, so an
// earlier map wins when two groups hold the code. The match is on a substring: the code "12" is
// also found in a text holding "312". The result points into config and lives as long as its maps
// do.
inline const CUrlCategoryGroup *ReferenceGroup(const CUrlFilterConfig &config,
                                               const std::string &code)
{
    // find() reports an empty text at position 0, so without this check an empty code would match
    // the first group.
    if (code.empty())
        return nullptr;
    for (const auto *groups :
         {&config.m_mapBlockGroups, &config.m_mapPhishGroups, &config.m_mapOtherGroups})
        for (const auto &entry : *groups)
            if (entry.second.m_strCategories.find(code) != std::string::npos)
                return &entry.second;
    return nullptr;
}

// The first substring match wins; 0 stands for no match.
inline uint32_t ReferenceGroupValue(const CUrlFilterConfig &config, const std::string &id)
{
    for (const auto &[value, text] : config.m_lstGroupValues)
        if (text.find(id) != std::string::npos)
            return value;
    return 0;
}

// Keeps first occurrences in map order: groups with items A, B and B, C give A, B, C.
inline std::string ReferenceCollect(const std::map<std::string, CUrlCategoryGroup> &groups)
{
    CCsv collected;
    CCsv items;
    for (const auto &entry : groups) {
        items.Split(entry.second.m_strCategories);
        for (const std::string &item : items.m_lstItems) {
            bool known = false;
            for (const std::string &seen : collected.m_lstItems)
                known = known || seen == item;
            if (!known)
                collected.m_lstItems.push_back(item);
        }
    }
    return collected.ToString();
}

// Compares whole items, unlike the substring search in ReferenceGroup.
inline bool ReferenceHolds(const std::string &text, int8_t category)
{
    CCsv items;
    items.Split(text);
    const std::string code = CategoryByteToCode(category);
    for (const std::string &item : items.m_lstItems)
        if (item == code)
            return true;
    return false;
}

} // namespace GroupLookupReference
