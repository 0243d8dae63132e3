// Turning a successful rating into a verdict under the policy of a snapshot.
// Shared by the direct rating and the rating through the plug-in platform;
// each hands over its own record as a RatingVerdictInput and names its own
// log source.
#pragma once

#include <cstdint>
#include <string>

#include "ZypeUrlF.h"
#include "verdict/UrlVerdict.h"

// What a rating says of a URL, whatever record layout it came in.
struct RatingVerdictInput {
    bool bPharming = false;
    uint32_t dwCategoryCount = 0; // as rated; at most four bytes are read
    int8_t ai8Categories[4] = {};
    uint32_t dwCredLevel = 0;
    uint8_t ui8CredScore = 0;
    const char *pcszRealIP = nullptr; // null when the rating has none
};

class CCategoryByteSet;

// The policy: the main block and the two texts of blocked category codes;
// optionally the snapshot's tables of those texts (else they are split here).
struct RatingPolicy {
    const ZypeURLFilterConfig &cfg;
    const std::string &strBlockCategories;
    const std::string &strBlockPhishCategories;
    const CCategoryByteSet *pBlockCategoryBytes = nullptr;
    const CCategoryByteSet *pBlockPhishCategoryBytes = nullptr;
};

// Credibility level 0..3 to its mask bit 1, 2, 4, 8; any other level to 1.
uint32_t LevelToBit(uint32_t level);

// Whether the level bit is in the administrator's mask; a mask of 16 or more
// is replaced by 6 for the test (and logged).
bool MatchUserDefinedLevel(uint32_t levelBit, uint32_t mask, const char *logSource);

// The two-character code of a category byte: "00".."7F", and "FF" for every
// byte from 0x80 up (the sign-extended value cut to two characters).
std::string CategoryByteToCode(int8_t category);

// Fills the credibility fields and the real IP of out from the rating and
// decides; verdict, reason and category code enter with the caller's values.
void CheckRating(const RatingVerdictInput &rating, const RatingPolicy &policy, UrlVerdict &out,
                 const char *logSource);
