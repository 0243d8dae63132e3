// The one engine object behind the exported functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ZypeUrlF.h"
#include "engine/ConfigSnapshotList.h"
#include "engine/UrlListPair.h"
#include "engine/ZyCriticalSection.h"
#include "url/MatchingUrlList.h"

class CUrlFilterConfig;
class CUrlFilterContext;
class CMatchingUrl;
class CUrlString;

class CUrlFilterEngine {
public:
    CUrlFilterEngine();
    virtual ~CUrlFilterEngine();
    CUrlFilterEngine(const CUrlFilterEngine &) = delete;
    CUrlFilterEngine &operator=(const CUrlFilterEngine &) = delete;

    int32_t Init(ZypeHostParam *hostParam);
    int32_t Exit();
    // Builds one snapshot and both lists; the caller holds m_listLock.
    int32_t LoadConfiguration();
    int32_t ReloadConfiguration();

    ZypxContext CreateContext(const ZypeContextParam *param);
    int32_t FreeContext(ZypxContext context);
    int32_t Scan(ZypxContext context, const ZypeScanInput *input, ZypeScanOutput *output);
    int32_t FreeOutput(ZypeScanOutput *output);
    int32_t Action(const ZypeActionParam *param);

    // Platform mode: the host offers all five entry points of its plug-in platform.
    bool IsPlatformMode() const;
    void NotifyError(uint32_t protocol, int32_t code) const;
    // The host's block between Init and Exit; null before.
    const ZypeHostParam *HostParam() const { return m_pHostParam; }

private:
    // Tests read the snapshot list through it (tests/support/EngineTestAccess.h).
    friend struct EngineTestAccess;
    // Tests ask the lists in force through this peer (tests/support/EngineListsPeer.h).
    friend struct EngineListsPeer;

    // The pair in force; an empty pair before the first load.
    std::shared_ptr<const CUrlListPair> CurrentLists() const;
    // The pair a scan on this context asks: the context's own reference, renewed
    // only when a load put another pair in place since.
    const CUrlListPair &ListsFor(CUrlFilterContext &context) const;
    void PutLists(std::shared_ptr<const CUrlListPair> lists);
    int32_t ReadUrlList(ZypeUrlList &buffer, uint32_t listType, CUrlListPair &target);
    int32_t ValidateScanArgs(CUrlFilterContext *context, const ZypeScanInput *input,
                             const ZypeScanOutput *output);
    void SwitchSnapshot(CUrlFilterContext &context);
    int32_t ScanUrl(CUrlFilterContext &context, const ZypeScanInput &input, ZypeScanOutput &output);
    // Platform mode: content types 4 and 11 to 14 go to the platform binding.
    int32_t ScanContent(CUrlFilterContext &context, const ZypeScanInput &input,
                        ZypeScanOutput &output);
    int32_t ActionCheckRecordIfExists();
    int32_t PurgeRatingCache();

    ZypeHostParam *m_pHostParam = nullptr;
    ConfigSnapshotList m_configs;
    // Held around every whole load; never on the scan path.
    CZyCriticalSection m_listLock;
    // Guards only the pointer m_pLists while it is copied or exchanged.
    mutable CZyCriticalSection m_listPtrLock;
    std::shared_ptr<const CUrlListPair> m_pLists;
    std::shared_ptr<const CUrlListPair> m_pRetiredLists; // in force until the last load
    // Counts the pairs put in place; contexts compare it with their own.
    std::atomic<uint64_t> m_qwListGeneration{0};
};
