// The one engine object behind the exported functions.
#pragma once

#include <cstdint>

#include "ZypeUrlF.h"
#include "engine/ConfigSnapshotList.h"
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

    // For tests: list questions under the list lock.
    bool IsWhitelisted(const CMatchingUrl &url);
    bool IsBlacklisted(const CMatchingUrl &url);

private:
    // Tests read the snapshot list through it (tests/support/EngineTestAccess.h).
    friend struct EngineTestAccess;

    int32_t ReadUrlList(ZypeUrlList &buffer, uint32_t listType, CMatchingUrlList &target);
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
    CMatchingUrlList m_whiteList;
    CMatchingUrlList m_blackList;
    CZyCriticalSection m_listLock;
};
