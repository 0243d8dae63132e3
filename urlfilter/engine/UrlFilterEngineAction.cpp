// Action 300: the URL that another process placed in the shared section is
// tested against the whitelist or the blacklist, and the answer written back.
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/ZyShareMemory.h"
#include "config/FixedField.h"
#include "engine/UrlFilterEngine.h"
#include "url/MatchingUrl.h"

namespace {
constexpr char kLogSource[] = "UrlFilterEngine";
using ZyCommon::kLogLevelError;
using ZyCommon::kLogLevelInfo;
} // namespace

int32_t CUrlFilterEngine::ActionCheckRecordIfExists()
{
    if (m_pHostParam != nullptr && m_pHostParam->pfnIsConfigChanged != nullptr &&
        m_pHostParam->pfnIsConfigChanged(0, ZYPE_MODULE_ID) != 0)
        ReloadConfiguration(); // its result does not change the course of the action

    ZyCommon::CZyShareMemory section;
    if (!section.Open(ZYPE_ACTION_SECTION_NAME)) {
        ZY_LOG(kLogLevelInfo,
               "CUrlFilterEngine::ActionCheckRecordIfExists - Failed to open shared memory");
        return ZYPE_E_FAIL;
    }
    // The record is copied out and the answer copied back, never touched in a
    // mapped view: the creator may shrink the section at any moment. A section
    // too small for one record is refused like a failed mapping.
    ZypeActionRecord record{};
    if (!section.Read(0, &record, sizeof(record))) {
        ZY_LOG(kLogLevelError,
               "CUrlFilterEngine::ActionCheckRecordIfExists - Failed to lock shared memory");
        return ZYPE_E_FAIL;
    }
    // The requester's text is taken within its field even without a NUL.
    const std::string url = FieldText(record.szUrl);

    uint32_t found = 0;
    CMatchingUrl matchingUrl;
    const std::shared_ptr<const CUrlListPair> lists = CurrentLists();
    if (lists && matchingUrl.Parse(url.c_str())) {
        if (record.dwListType == 0 && lists->m_whiteList.IsMatch(matchingUrl)) {
            ZY_LOG(kLogLevelInfo,
                   "CUrlFilterEngine::ActionCheckRecordIfExists - URL matched in Whitelist");
            found = 1;
        } else if (record.dwListType == 1 && lists->m_blackList.IsMatch(matchingUrl)) {
            ZY_LOG(kLogLevelInfo,
                   "CUrlFilterEngine::ActionCheckRecordIfExists - URL matched in Blacklist");
            found = 1;
        }
    }
    if (!section.Write(offsetof(ZypeActionRecord, dwFound), &found, sizeof(found))) {
        ZY_LOG(kLogLevelError,
               "CUrlFilterEngine::ActionCheckRecordIfExists - Failed to lock shared memory");
        return ZYPE_E_FAIL;
    }
    section.Close();
    return ZYPE_OK;
}
