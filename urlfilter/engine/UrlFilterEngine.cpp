// Engine lifecycle: start and stop, configuration loads, output release and
// the action dispatch.
#include "engine/UrlFilterEngine.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "ZyCommon/DebugLog.h"
#include "config/FixedField.h"
#include "config/RetiredTables.h"
#include "config/UrlFilterConfig.h"
#include "direct/UrlServerLookup.h"
#include "engine/ConfigSnapshotRef.h"
#include "engine/UrlFilterContext.h"
#include "platform/PavoZyufe.h"
#include "verdict/OutputRecord.h"

namespace {

constexpr char kLogSource[] = "UrlFilterEngine";
using ZyCommon::kLogLevelEntry;
using ZyCommon::kLogLevelError;
using ZyCommon::kLogLevelInfo;

constexpr uint32_t kWhitelist = 0;
constexpr uint32_t kBlacklist = 1;
constexpr uint32_t kExitPollMs = 500;

} // namespace

CUrlFilterEngine::CUrlFilterEngine() = default;

CUrlFilterEngine::~CUrlFilterEngine() = default;

bool CUrlFilterEngine::IsPlatformMode() const { return CPavoZyufe::IsPavoFuncReady(m_pHostParam); }

void CUrlFilterEngine::NotifyError(uint32_t protocol, int32_t code) const
{
    if (m_pHostParam != nullptr && m_pHostParam->pfnNotifyError != nullptr)
        m_pHostParam->pfnNotifyError(protocol, ZYPE_MODULE_ID, code);
}

// Reads one list from the host and compiles it into its list of target (empty on entry).
int32_t CUrlFilterEngine::ReadUrlList(ZypeUrlList &buffer, uint32_t listType, CUrlListPair &target)
{
    const bool white = listType == kWhitelist;
    std::memset(&buffer, 0, sizeof(buffer));
    buffer.dwListType = listType;
    uint64_t size = sizeof(ZypeUrlList);
    const int32_t r =
        m_pHostParam->pfnReadConfig(0, ZYPE_MODULE_ID, ZYPE_CFG_URL_LIST, &buffer, &size);
    if (r != 0) {
        ZY_LOG(kLogLevelError,
               white ? "Failed to read whitelist (lRet=%ld)"
                     : "Failed to read blacklist (lRet=%ld)",
               static_cast<long>(r));
        return r;
    }
    // The buffer holds at most 500 entries, whatever count the host claims.
    const uint32_t count = buffer.dwCount > ZYPE_URL_LIST_MAX ? ZYPE_URL_LIST_MAX : buffer.dwCount;
    for (uint32_t i = 0; i < count; ++i) {
        // An entry that fills its whole field without a NUL ends at the field's end.
        const std::string_view entry = FixedText(buffer.szEntries[i]);
        if (!(white ? target.m_whiteList.AddUrl(entry) : target.AddToBlacklist(entry))) {
            ZY_LOG(kLogLevelError, white ? "No memory for storing a whitelist URL"
                                         : "No memory for storing a blacklist URL");
            return ZYPE_E_NO_MEMORY;
        }
    }
    return ZYPE_OK;
}

int32_t CUrlFilterEngine::LoadConfiguration()
{
    // The tables of the snapshots deleted since the last load.
    CRetiredTables::FreeAll();
    std::unique_ptr<CUrlFilterConfig> config(new (std::nothrow) CUrlFilterConfig);
    if (!config) {
        ZY_LOG(kLogLevelError, "Failed to create CUrlFilterConfig");
        return ZYPE_E_NO_MEMORY;
    }
    config->m_pFunc = m_pHostParam;
    const int32_t r = config->Load();
    if (r != 0) {
        ZY_LOG(kLogLevelError, "Failed to load configuration (lRet=%ld)", static_cast<long>(r));
        return r;
    }
    ZY_LOG(kLogLevelEntry, "\t\tCFGCHK: Config loaded (0x%p)", static_cast<void *>(config.get()));
    try {
        m_configs.AddConfig(std::move(config));
    } catch (const std::bad_alloc &) {
        ZY_LOG(kLogLevelError, "Failed to create CUrlFilterConfig");
        return ZYPE_E_NO_MEMORY;
    }
    // From here on the new snapshot is the current one.

    std::unique_ptr<ZypeUrlList> buffer(new (std::nothrow) ZypeUrlList);
    if (!buffer) {
        ZY_LOG(kLogLevelError, "Out of memory");
        return ZYPE_E_NO_MEMORY;
    }
    // Both lists are read and compiled aside and put in place together only when
    // both were read whole: a failed read keeps the lists that were in force.
    std::shared_ptr<CUrlListPair> lists;
    try {
        lists = std::make_shared<CUrlListPair>();
    } catch (const std::bad_alloc &) {
        ZY_LOG(kLogLevelError, "Out of memory");
        return ZYPE_E_NO_MEMORY;
    }
    int32_t listResult = ReadUrlList(*buffer, kWhitelist, *lists);
    if (listResult == ZYPE_OK)
        listResult = ReadUrlList(*buffer, kBlacklist, *lists);
    if (listResult != ZYPE_OK)
        return listResult;
    PutLists(std::move(lists));
    return ZYPE_OK;
}

std::shared_ptr<const CUrlListPair> CUrlFilterEngine::CurrentLists() const
{
    CZySyncLock lock(m_listPtrLock);
    return m_pLists;
}

void CUrlFilterEngine::PutLists(std::shared_ptr<const CUrlListPair> lists)
{
    {
        CZySyncLock lock(m_listPtrLock);
        // The pair that was in force stays referenced here until the next load,
        // so that a scan renewing its context's reference does not find itself
        // the last holder and spend its time deleting a thousand entries. The
        // pair retired one load earlier leaves with lists, outside the lock.
        m_pRetiredLists.swap(lists);    // retired: the new pair; lists: the old retired one
        m_pRetiredLists.swap(m_pLists); // in force: the new pair; retired: the one it replaces
        m_qwListGeneration.fetch_add(1, std::memory_order_release);
    }
}

const CUrlListPair &CUrlFilterEngine::ListsFor(CUrlFilterContext &context) const
{
    static const CUrlListPair kNoLists;
    const uint64_t generation = m_qwListGeneration.load(std::memory_order_acquire);
    if (generation != context.m_qwListGeneration) {
        // The pair fetched is at least as new as the generation read before it.
        context.m_pLists = CurrentLists();
        context.m_qwListGeneration = generation;
    }
    return context.m_pLists ? *context.m_pLists : kNoLists;
}

int32_t CUrlFilterEngine::Init(ZypeHostParam *hostParam)
{
    if (hostParam == nullptr)
        return ZYPE_E_INVALID_PARAM;
    m_pHostParam = hostParam;

    int32_t r;
    {
        CZySyncLock lock(m_listLock);
        r = LoadConfiguration();
    }
    if (r != 0) {
        ZY_LOG(kLogLevelError, "Failed to load configuration on init (lRet=%ld)",
               static_cast<long>(r));
        NotifyError(0, r);
        return r;
    }

    if (IsPlatformMode()) {
        r = CPavoZyufe::PavoInit(hostParam);
        if (r != 0)
            NotifyError(0, r);
        return r;
    }

    r = CUrlServerLookup::LoadRatingLibrary();
    if (r != 0) {
        NotifyError(0, r);
        return r;
    }
    {
        // The reference goes back also when the set-up throws: Exit would wait for it forever.
        const CConfigSnapshotRef config(m_configs);
        if (config.Get() == nullptr) {
            ZY_LOG(kLogLevelError, "Failed to get configuration object");
            return ZYPE_E_FAIL;
        }
        r = CUrlServerLookup::InitRating(config.Get(), hostParam);
    }
    if (r != 0) {
        NotifyError(0, r);
        return r;
    }
    return ZYPE_OK;
}

int32_t CUrlFilterEngine::ReloadConfiguration()
{
    int32_t r;
    {
        CZySyncLock lock(m_listLock);
        r = LoadConfiguration();
    }
    if (r != 0) {
        ZY_LOG(kLogLevelError, "Failed to reload configuration (lRet=%ld)", static_cast<long>(r));
        NotifyError(0, r);
        return r;
    }
    {
        const CConfigSnapshotRef config(m_configs);
        if (config.Get() == nullptr) {
            ZY_LOG(kLogLevelError, "Failed to get config object");
            NotifyError(0, ZYPE_E_FAIL);
            return ZYPE_E_FAIL;
        }
        // A reload changes only the proxy and the rating protocol of the rating engine.
        if (!IsPlatformMode())
            r = CUrlServerLookup::SetRatingOptions(config.Get(), false);
    }
    if (r != 0) {
        NotifyError(0, r);
        return r;
    }
    return ZYPE_OK;
}

int32_t CUrlFilterEngine::Exit()
{
    if (!m_configs.WaitAndDeleteAll(kExitPollMs))
        ZY_LOG(kLogLevelError, "Failed to delete objects");
    CRetiredTables::FreeAll();
    if (IsPlatformMode()) {
        CPavoZyufe::PavoUninit();
    } else {
        CUrlServerLookup::UninitRating();
        CUrlServerLookup::UnloadRatingLibrary();
    }
    return ZYPE_OK;
}

int32_t CUrlFilterEngine::FreeOutput(ZypeScanOutput *output)
{
    bool valid = output != nullptr;
    if (valid && output->size == 0 && output->data == nullptr)
        return ZYPE_OK;
    if (valid) {
        const bool knownSize = output->size == sizeof(ZypeURLFilterOutput) ||
                               output->size == sizeof(ZypeContenScanOut);
        valid = knownSize && output->data != nullptr;
    }
    if (!valid) {
        ZY_LOG(kLogLevelError, "Invalid parameter passed to ZypeFreeOutput()");
        NotifyError(0, ZYPE_E_INVALID_PARAM);
        return ZYPE_E_INVALID_PARAM;
    }
    FreeOutputRecord(output->data);
    return ZYPE_OK;
}

int32_t CUrlFilterEngine::PurgeRatingCache()
{
    if (IsPlatformMode())
        return CPavoZyufe::PurgeRatingCache();
    return CUrlServerLookup::PurgeRatingCache();
}

int32_t CUrlFilterEngine::Action(const ZypeActionParam *param)
{
    if (param == nullptr)
        return ZYPE_E_INVALID_PARAM;
    switch (param->dwAction) {
    case ZYPE_ACTION_CHECK_RECORD:
        return ActionCheckRecordIfExists();
    case ZYPE_ACTION_PURGE_CACHE:
        return PurgeRatingCache();
    default:
        return ZYPE_OK;
    }
}
