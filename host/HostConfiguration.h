// What the test host delivers through its configuration callbacks, in readable
// form; turned into the host's binary items when the engine reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ZypeUrlF.h"

struct CHostCategory {
    std::string m_strCode;
    std::string m_strName;
};

struct CHostGroup {
    std::string m_strId;
    std::string m_strName;
    std::string m_strCategories;
};

struct CHostGroupValue {
    uint32_t m_dwValue = 0;
    std::string m_strGroups;
};

struct CHostConfiguration {
    CHostConfiguration() : m_main{}, m_contentScan{} {}

    ZypeURLFilterConfig m_main;                    // item type 4
    std::vector<CHostCategory> m_vecCategories;    // item type 2, in record order
    std::vector<CHostGroup> m_vecGroups;           // item type 3
    std::vector<CHostGroupValue> m_vecGroupValues; // item type 5
    std::vector<std::string> m_vecWhitelist;       // item type 1, list type 0
    std::vector<std::string> m_vecBlacklist;       // item type 1, list type 1
    ZypeContentScanConfig m_contentScan;           // pfnReadConfigEx, type 4
};
