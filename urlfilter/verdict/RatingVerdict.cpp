#include "verdict/RatingVerdict.h"

#include <algorithm>

#include "ZyCommon/DebugLog.h"
#include "config/Csv.h"
#include "config/Policy.h"
#include "verdict/CategoryByteSet.h"

uint32_t LevelToBit(uint32_t level)
{
    switch (level) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 4;
    case 3:
        return 8;
    default:
        return 1;
    }
}

bool MatchUserDefinedLevel(uint32_t levelBit, uint32_t mask, const char *logSource)
{
    const char *const kLogSource = logSource;
    if (mask >= 16) {
        ZY_LOG(ZyCommon::kLogLevelInfo,
               "Cannot find user defined level or value incorrect, force to reset to 6 "
               "[ZY_UF_USER_BLK_DANGER | ZY_UF_USER_BLK_SUSPICIOUS]");
        mask = 6;
    }
    return (levelBit & mask) != 0;
}

std::string CategoryByteToCode(int8_t category)
{
    static const char kHex[] = "0123456789ABCDEF";
    if (category < 0)
        return "FF";
    const auto value = static_cast<unsigned>(category);
    return std::string{kHex[value >> 4], kHex[value & 0xF]};
}

namespace {

// The snapshot's table of a blocked-category text, or one built from the text.
const CCategoryByteSet &ByteSetOf(const CCategoryByteSet *indexed, const std::string &codes,
                                  CCategoryByteSet &local)
{
    if (indexed != nullptr)
        return *indexed;
    local.Build(codes);
    return local;
}

uint32_t VerdictUnless(uint32_t nonBlock) { return nonBlock == 0 ? 1u : 0u; }

// Steps 2 to 4: the checks; each returns once a check has decided.
void RunChecks(const RatingVerdictInput &rating, const RatingPolicy &policy, UrlVerdict &out,
               const char *logSource)
{
    const char *const kLogSource = logSource;
    const ZypeURLFilterConfig &cfg = policy.cfg;

    if (cfg.dwEnablePharm != 0) {
        ZY_LOG(ZyCommon::kLogLevelInfo, "Pharming check >>>");
        if (rating.bPharming) {
            out.dwVerdict = VerdictUnless(cfg.dwPharmingNonBlock);
            out.strCategoryCode = Policy::kCodePharming;
            out.dwReason = ZYPE_REASON_PHARMING;
            if (out.dwVerdict != 0)
                return;
        }
    }

    if (cfg.dwEnableCredibilityChk != 0) {
        ZY_LOG(ZyCommon::kLogLevelInfo, "Credibility level check >>> Rated credibility level (%#x)",
               rating.dwCredLevel);
        if (MatchUserDefinedLevel(out.dwCredLevelBit, cfg.dwUserDefinedCredLevel, kLogSource)) {
            out.dwReason = ZYPE_REASON_CRED_LEVEL;
            out.dwVerdict = VerdictUnless(cfg.dwCredibilityNonBlock);
            if (out.dwVerdict != 0)
                return;
        } else if (cfg.dwUseCredScore != 0) {
            const uint32_t score = rating.ui8CredScore;
            ZY_LOG(ZyCommon::kLogLevelInfo,
                   "Credibility score check >>> Rated credibility score (%d)",
                   static_cast<int>(score));
            if (score == 0 || score >= 100) {
                ZY_LOG(ZyCommon::kLogLevelInfo,
                       "Warning! Credibility score is out of range, ignore it.");
            } else if (score <= cfg.dwCredScrThreshold) {
                out.dwReason = ZYPE_REASON_CRED_SCORE;
                out.dwVerdict = VerdictUnless(cfg.dwCredibilityNonBlock);
                if (out.dwVerdict != 0)
                    return;
            }
        }
    }

    if (cfg.dwEnableCategoryChk == 0 && cfg.dwEnablePhishChk == 0)
        return;
    if (rating.dwCategoryCount == 0) {
        ZY_LOG(ZyCommon::kLogLevelInfo, "Warning! Rated category number is 0, , ignore it.");
        return;
    }

    CCategoryByteSet localBlock;
    CCategoryByteSet localPhish;
    const CCategoryByteSet &blockList =
        ByteSetOf(policy.pBlockCategoryBytes, policy.strBlockCategories, localBlock);
    const CCategoryByteSet &phishList =
        ByteSetOf(policy.pBlockPhishCategoryBytes, policy.strBlockPhishCategories, localPhish);

    // The record holds four category bytes whatever count it states.
    const uint32_t count = std::min<uint32_t>(rating.dwCategoryCount, 4);
    for (uint32_t i = 0; i < count; ++i) {
        const int8_t category = rating.ai8Categories[i];
        const std::string code = CategoryByteToCode(category);
        ZY_LOG(ZyCommon::kLogLevelInfo, "Category check >>> Rated category code (0x%s)",
               code.c_str());
        if (cfg.dwEnableCategoryChk != 0 && blockList.Holds(category)) {
            out.dwVerdict = VerdictUnless(cfg.dwCategoryNonBlock);
            out.strCategoryCode = code;
            out.dwReason = ZYPE_REASON_CATEGORY;
            return;
        }
        if (cfg.dwEnablePhishChk != 0 && phishList.Holds(category)) {
            out.dwVerdict = VerdictUnless(cfg.dwPhishNonBlock);
            out.strCategoryCode = code;
            out.dwReason = ZYPE_REASON_PHISHING;
            return;
        }
    }
}

} // namespace

void CheckRating(const RatingVerdictInput &rating, const RatingPolicy &policy, UrlVerdict &out,
                 const char *logSource)
{
    out.dwCredLevel = rating.dwCredLevel;
    out.dwCredLevelBit = LevelToBit(rating.dwCredLevel);
    out.dwCredScore = rating.ui8CredScore;
    out.strRealIP = rating.pcszRealIP != nullptr ? rating.pcszRealIP : "";

    RunChecks(rating, policy, out, logSource);

    const bool report = out.dwVerdict != 0 || policy.cfg.dwNotifyAll != 0;
    if (!out.strCategoryCode.empty()) {
        if (!report)
            out.strCategoryCode.clear();
    } else if (report) {
        // The first byte is read even when no category was rated: the record
        // is zero-filled, which gives "5A" as well.
        const int8_t first = rating.ai8Categories[0];
        out.strCategoryCode =
            (first == 0 || first == -1) ? Policy::kCodeNoCategory : CategoryByteToCode(first);
    }
}
