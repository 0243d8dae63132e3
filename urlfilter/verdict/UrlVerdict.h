// The verdict of one URL scan: what the lists, the default-block mode or a
// rating decided, and what the output record reports of the rating.
#pragma once

#include <cstdint>
#include <string>

#include "config/Policy.h"

// The values start as a pass with no reason and no code, credibility level 3
// (mask bit 8), score 81 and no real IP.
struct UrlVerdict {
    uint32_t dwVerdict = 0; // 1 block, 0 pass
    uint32_t dwReason = 0;  // reason bits of the output record
    std::string strCategoryCode;
    uint32_t dwCredLevel = Policy::kInitialCredLevel;
    uint32_t dwCredLevelBit = Policy::kInitialCredLevelBit;
    uint32_t dwCredScore = Policy::kSafeUrlScore;
    std::string strRealIP;
};
