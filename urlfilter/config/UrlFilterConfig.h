// One complete configuration read from the host: the main block and the tables
// built from the other configuration items. Immutable once Load returned 0, so
// any number of scanning threads read it without a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZypeUrlF.h"
#include "config/SubstringIndex.h"
#include "config/UrlCategory.h"
#include "verdict/CategoryByteSet.h"

class CUrlFilterConfig {
public:
    CUrlFilterConfig();
    virtual ~CUrlFilterConfig();
    CUrlFilterConfig(const CUrlFilterConfig &) = delete;
    CUrlFilterConfig &operator=(const CUrlFilterConfig &) = delete;

    // Reads every configuration item from the host; 0 or an error code (the
    // host's own code for a failed read, -1 without a host block, -7 when
    // memory ran out). Called once, after m_pFunc is set.
    int32_t Load();

    // Copies of the table entries; false when there is none.
    bool FindCategory(const std::string &code, CUrlCategory &out) const;
    // The same entry in place (null when none), valid as long as this snapshot.
    const CUrlCategory *FindCategory(const std::string &code) const;
    // The first group (blocked, then phishing, then the others, each by
    // ascending id) whose category text contains the code as a substring.
    bool FindCategoryGroup(const std::string &code, CUrlCategoryGroup &out) const;
    // The same group in place (null when none), valid as long as this snapshot.
    const CUrlCategoryGroup *FindCategoryGroup(const std::string &code) const;
    // FindCategoryGroup of the code of credibility level 0 to 3 (any other
    // level reads as 0), looked up once when the snapshot is indexed.
    const CUrlCategoryGroup *FindCredLevelGroup(uint32_t level) const;
    // The value of the first group value record whose text contains the id; 0 when none.
    uint32_t GetGroupValue(const std::string &groupId) const;
    const std::string &GetBlockCategories() const;
    const std::string &GetBlockPhishCategories() const;
    // The two texts above as tables of rated category bytes; null before Load
    // has indexed them (the verdict then splits the texts itself).
    const CCategoryByteSet *GetBlockCategoryBytes() const;
    const CCategoryByteSet *GetBlockPhishCategoryBytes() const;
    // The extension of a URL's file name, without the dot; compared case-insensitively.
    bool IsExcludedExtension(const char *extension) const;
    bool IsExcludedExtension(std::string_view extension) const;
    uint32_t GetContentScanThreshold() const;

    // The main block as the host delivered it (szBlockCategoryGroups upper-cased).
    ZypeURLFilterConfig m_cfg;
    // The host's parameter block; not owned. Set by the engine before Load.
    const ZypeHostParam *m_pFunc = nullptr;

    // The tables below are filled by Load and read-only afterwards.
    std::map<std::string, CUrlCategory> m_mapCategories;
    std::map<std::string, CUrlCategoryGroup> m_mapBlockGroups;
    std::map<std::string, CUrlCategoryGroup> m_mapPhishGroups;
    std::map<std::string, CUrlCategoryGroup> m_mapOtherGroups;
    // (value, text naming group ids) in record order.
    std::list<std::pair<uint32_t, std::string>> m_lstGroupValues;
    // Lower-cased exclusion extensions (byte-wise order; looked up by string_view).
    std::set<std::string, std::less<>> m_setExclusionExts;
    // Bit n: the set holds an extension of n bytes (bit 63: of 63 or more), so
    // that most extensions are told apart by their length alone.
    uint64_t m_qwExclusionLengths = 0;
    std::string m_strBlockCategories;
    std::string m_strBlockPhishCategories;
    // "L0".."L3", "WR", "DS", "UD", "ER": codes the system assigns itself.
    std::vector<std::string> m_vecPseudoCodes;
    uint32_t m_dwContentScanThreshold = 0;

private:
    // Indexes of the finished tables for the lookups above, with the same
    // answers as the searches they replace (the last step of Load).
    void IndexLookups();
    bool FindGroupByIndex(const std::string &code, const CUrlCategoryGroup *&group) const;

    int32_t ReadMainBlock();
    void LogConfiguration() const;
    void PrepareMainBlock();
    int32_t ReadGroupValues();
    int32_t ReadCategoryGroups();
    void BuildBlockCategoryTexts();
    int32_t ReadCategories();
    int32_t ReadContentScanSettings();
    // One pfnReadConfig call into a zero-filled buffer of the item's size.
    int32_t ReadItem(uint32_t type, void *buffer, uint64_t capacity) const;
    bool IsPseudoCode(const std::string &code) const;

    bool m_bLookupsIndexed = false;
    // FindCategoryGroup of each credibility level's code.
    const CUrlCategoryGroup *m_apCredLevelGroups[4] = {};
    // The groups in search order (blocked, phishing, others; ascending ids)
    // and the index of their category texts.
    std::vector<const CUrlCategoryGroup *> m_vecGroupOrder;
    CSubstringIndex m_groupIndex;
    // The group values in record order and the index of their texts.
    std::vector<uint32_t> m_vecGroupValues;
    CSubstringIndex m_groupValueIndex;
    CCategoryByteSet m_blockCategoryBytes;
    CCategoryByteSet m_blockPhishCategoryBytes;
};
