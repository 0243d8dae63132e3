/*
 * Turns a finished verdict into the output record for the host, looking up names and groups in the
 * configuration. BuildUrlOutput allocates the record, copies the verdict and policy numbers,
 * resolves the category, then calls CompleteUrlOutput on the same record. That second step reads
 * back the reason, level and category code already stored there, so those must be filled before it
 * runs. Failed lookups are logged or passed over and do not fail the call.
 */
#include "verdict/UrlOutputBuilder.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "ZyCommon/DebugLog.h"
#include "config/Policy.h"
#include "config/UrlCategory.h"
#include "config/UrlFilterConfig.h"
#include "verdict/OutputRecord.h"

namespace {

using ZyCommon::kLogLevelError;
using ZyCommon::kLogLevelInfo;

// Credibility levels past the last read as level 0.
uint32_t KnownLevel(uint32_t level) { return level < Policy::kCredLevelCount ? level : 0; }

} // namespace

int32_t BuildUrlOutput(const char *logSource, ZypeScanOutput &holder, const UrlVerdict &verdict,
                       const CUrlFilterConfig &config)
{
    const char *const kLogSource = logSource;
    // Owned here until it is complete, so that nothing leaks if filling it throws.
    std::unique_ptr<ZypeURLFilterOutput, void (*)(void *)> record(
        AllocateOutputRecord<ZypeURLFilterOutput>(), FreeOutputRecord);
    if (!record) {
        ZY_LOG(kLogLevelInfo, "No memory for ZypeURLFilterOutput");
        return ZYPE_E_NO_MEMORY;
    }

    record->dwVerdict = verdict.dwVerdict;
    record->dwMode = config.m_cfg.dwMode;
    record->dwCredLevel = verdict.dwCredLevel;
    record->dwCredScore = verdict.dwCredScore;
    record->dwScoreThreshold = config.m_cfg.dwCredScrThreshold;
    CopyField(record->szRealIP, verdict.strRealIP);
    record->dwReason = verdict.dwReason;

    // With an empty code the four category fields stay as allocated, and CompleteUrlOutput can
    // then take a result code only from the reason.
    if (!verdict.strCategoryCode.empty()) {
        // The tables' own texts, found in place: nothing is copied but into
        // the record.
        static const std::string kRatingError = Policy::kCodeRatingError;
        const CUrlCategory *category = config.FindCategory(verdict.strCategoryCode);
        if (category == nullptr)
            ZY_LOG(kLogLevelError, "Unexpected category code: %s", verdict.strCategoryCode.c_str());
        // An unknown code is replaced before the group lookup, so code, name and group all
        // describe the rating error. Both operands are std::string lvalues, so the reference binds
        // without a temporary.
        const std::string &code = category != nullptr ? verdict.strCategoryCode : kRatingError;
        const std::string_view name =
            category != nullptr ? std::string_view(category->m_strName) : kRatingError;
        const CUrlCategoryGroup *group = config.FindCategoryGroup(code);
        if (group == nullptr)
            ZY_LOG(kLogLevelInfo, "Category group not found for category code: %s", code.c_str());
        CopyField(record->szCategoryCode, code);
        CopyField(record->szCategoryName, name);
        CopyField(record->szCategoryGroupId,
                  group != nullptr ? std::string_view(group->m_strId) : Policy::kCodeNoGroup);
        CopyField(record->szCategoryGroupName,
                  group != nullptr ? std::string_view(group->m_strName) : Policy::kCodeNoGroup);
    }
    const int32_t r = CompleteUrlOutput(logSource, *record, config);
    holder.size = sizeof(ZypeURLFilterOutput);
    // Ownership passes to the holder only after the last step that could throw.
    holder.data = record.release();
    return r;
}

int32_t CompleteUrlOutput(const char *logSource, ZypeURLFilterOutput &record,
                          const CUrlFilterConfig &config)
{
    const char *const kLogSource = logSource;
    // Bounds the index into kCodeCredLevel: a level equal to kCredLevelCount becomes 0. The record
    // keeps the level as reported.
    const uint32_t level = KnownLevel(record.dwCredLevel);
    if (const CUrlCategoryGroup *group = config.FindCredLevelGroup(level))
        CopyField(record.szCredGroupName, group->m_strName);

    std::string_view result;
    // The reason is compared as a whole value, so one with further bits set matches neither test
    // and falls through to the category code.
    if (record.dwReason == ZYPE_REASON_CRED_LEVEL)
        result = Policy::kCodeCredLevel[level];
    else if (record.dwReason == ZYPE_REASON_CRED_SCORE)
        result = Policy::kCodeCredScore;
    else if (record.szCategoryCode[0] != '\0')
        result = FixedText(record.szCategoryCode);

    if (!result.empty()) {
        const std::string resultCode(result);
        CopyField(record.szResultCode, resultCode);
        if (const CUrlCategoryGroup *group = config.FindCategoryGroup(resultCode)) {
            CopyField(record.szResultGroupId, group->m_strId);
            // Without a matching group, the result code is still stored while the group id and
            // value keep their earlier contents.
            record.dwGroupValue = config.GetGroupValue(group->m_strId);
        } else {
            ZY_LOG(kLogLevelInfo, "Category group not found for category code: %s",
                   resultCode.c_str());
        }
    }
    return ZYPE_OK;
}
