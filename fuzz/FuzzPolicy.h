// The category tables and blocking settings of the scan targets: categories
// that the ratings name, a blocked and a phishing group, groups holding the
// pseudo codes, group values and a content-scan threshold.
#pragma once

#include <cstring>

#include "EmbeddedHost.h"

inline void AddFuzzPolicy(CEmbeddedHost &host)
{
    ZypeURLFilterConfig &m = host.Main();
    std::strcpy(m.szBlockCategoryGroups, "01");
    std::strcpy(m.szBlockPhishCategoryGrps, "02");
    host.AddCategory("4A", "Gambling");
    host.AddCategory("27", "Phishing");
    host.AddCategory("UD", "User defined");
    host.AddCategory("5A", "Unknown");
    host.AddGroup("01", "Blocked", "4A,UD,L3");
    host.AddGroup("02", "Fraud", "27,WR");
    host.AddGroup("03", "Other", "10,FF,DS,L0,L1,L2");
    host.AddGroupValue(3, "01");
    host.AddGroupValue(9, "02,03");
    host.SetContentScan(50);
}
