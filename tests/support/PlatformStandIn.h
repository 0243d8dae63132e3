// A stand-in for the host's plug-in platform: fills the platform slots 10 to 14
// of a CEmbeddedHost's block, records every call, and answers with configurable
// statuses and results.
//
// The entry points are plain functions without user data, so they dispatch to
// the one active stand-in: the CPlatformStandIn constructed last becomes the
// active one and stops being it when destroyed. Without an active stand-in
// every entry point fails (initialise -1, no interface, status 0xC0000001).
// The slots keep pointing at the entry points after destruction.
//
// Interfaces are handed out as distinct numbered values ("#1", "#2", ...),
// content-scan handles as distinct nonzero u64 values; the stand-in counts the
// open ones, so a test can check that every interface was given back and every
// handle ended. Misuse (an unknown interface or handle) is kept as a fault text.
//
// Thread safe: every operation takes the stand-in's mutex.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ZypePlatform.h"
#include "ZypeUrlF.h"

class CEmbeddedHost;

class CPlatformStandIn {
public:
    static constexpr uint32_t kPluginId = ZYUFE_PLUGIN_ID;
    static constexpr uint32_t kInterfaceId = ZYUFE_INTERFACE_ID;
    static constexpr uint32_t kCmdRate = ZYUFE_UF_RATE;
    static constexpr uint32_t kCmdPurge = ZYUFE_UF_PURGE;
    static constexpr uint32_t kCmdInitScan = ZYUFE_UF_INIT_CTX_SCAN;
    static constexpr uint32_t kCmdAddContent = ZYUFE_UF_ADD_CONTENT;
    static constexpr uint32_t kCmdScanContent = CMD_ZYUFE_UF_SCAN_CONTENT;
    static constexpr uint32_t kCmdUninitScan = ZYUFE_UF_UNINIT_CTX_SCAN;
    static constexpr uint32_t kRateResultSize = sizeof(ZYUFE_RATE_RESULT);

    // One call of CallFunc, as the platform saw it.
    struct Call {
        uint32_t dwCommand = 0;
        uint32_t dwInterface = 0;     // number of the interface called through; 0 unknown
        const void *pInput = nullptr; // as passed (for the uninit command: the handle value)
        uint32_t dwInputSize = 0;
        std::vector<uint8_t> vecInput; // the input record's bytes (none for the uninit command)
        bool bOutput = false;          // an output pointer was passed
        bool bOutputSize = false;      // an output-size pointer was passed
        uint32_t dwOutputCapacity = 0; // *outputSize on entry
        uint32_t dwStatus = 0;         // what the stand-in answered
        uint64_t qwHandle = 0;         // the content-scan handle named (init: the one handed out)
        // What the record's non-null pointers referred to at call time, by the
        // pointer's offset in the record: rate texts (8, 16, 24, 40), add-content
        // texts and blocks with their lengths (8, 16, 24..48), the scan's rating (8).
        std::map<uint32_t, std::string> mapReferenced;

        bool Refers(uint32_t offset) const { return mapReferenced.count(offset) != 0; }
        std::string Referenced(uint32_t offset) const;
        uint32_t U32At(size_t offset) const;
        uint64_t U64At(size_t offset) const;
    };

    explicit CPlatformStandIn(CEmbeddedHost &host);
    virtual ~CPlatformStandIn();
    CPlatformStandIn(const CPlatformStandIn &) = delete;
    CPlatformStandIn &operator=(const CPlatformStandIn &) = delete;

    static CPlatformStandIn *Active();

    // ---- Answers ---------------------------------------------------------
    void SetInitializeResult(int32_t result); // fnPavoPluginInitialize (default 0)
    void SetNoInterface(bool none);           // QueryInterface answers null
    // The standing status of a command (default 0); a queued status is given
    // once, before the standing one. A status with the top bit set fills no
    // output, except that the rate command always fills its record.
    void SetStatus(uint32_t command, uint32_t status);
    void QueueStatus(uint32_t command, uint32_t status);
    // Output of the rate command (64 bytes; shorter is zero-padded).
    void SetRateResult(const void *record, size_t size);
    // Output of the scan command.
    void SetScanResult(uint8_t score, uint32_t threatType);
    // The init command succeeds with a zero handle.
    void SetZeroHandle(bool zero);

    // ---- Records ---------------------------------------------------------
    std::vector<Call> Calls() const;
    std::vector<Call> Calls(uint32_t command) const;
    size_t CountCalls(uint32_t command) const;
    // Every entry-point call in order: "initialize", "uninitialize", "query#N"
    // ("query#0" when answered null), "release#N", "call#N RATE|PURGE|INIT|ADD|SCAN|UNINIT".
    std::vector<std::string> Journal() const;
    uint32_t InitializeCalls() const;
    uint32_t UninitializeCalls() const;
    uint32_t OpenInterfaces() const; // handed out and not given back
    uint32_t OpenHandles() const;    // handed out and not ended
    std::vector<std::string> Faults() const;
    void ClearRecords(); // records only; open counts stay

    static std::string CommandName(uint32_t command);

private:
    friend struct CPlatformStandInEntries;
    int32_t OnInitialize(const uint32_t *pluginId, uint32_t one, bool uninit);
    void *OnQueryInterface(uint32_t pluginId, uint32_t interfaceId);
    void OnReleaseInterface(void *iface);
    uint32_t OnCallFunc(void *iface, uint32_t command, void *input, uint32_t inputSize,
                        void *output, uint32_t *outputSize);
    uint32_t NextStatus(uint32_t command);
    void CaptureReferences(Call &call) const;
    void Fault(std::string text);

    mutable std::mutex m_mutex;
    int32_t m_lInitializeResult = 0;
    bool m_bNoInterface = false;
    bool m_bZeroHandle = false;
    std::map<uint32_t, uint32_t> m_mapStatus;
    std::map<uint32_t, std::deque<uint32_t>> m_mapQueued;
    std::vector<uint8_t> m_vecRateResult;
    uint8_t m_ui8Score = 0;
    uint32_t m_dwThreatType = 0;

    uint32_t m_dwNextInterface = 1;
    uint64_t m_qwNextHandle = 1;
    std::set<uint32_t> m_setOpenInterfaces;
    std::set<uint64_t> m_setOpenHandles;

    std::vector<Call> m_vecCalls;
    std::vector<std::string> m_vecJournal;
    std::vector<std::string> m_vecFaults;
    uint32_t m_dwInitializeCalls = 0;
    uint32_t m_dwUninitializeCalls = 0;
};
