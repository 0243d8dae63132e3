// An in-process host for the engine: builds every configuration item from a
// readable configuration (C++ setters or a text description), serves the
// callbacks of ZypeHostParam, records every call, and fails reads on request.
//
// The callbacks are plain functions without user data, so they dispatch to the
// one active host of the process: the CEmbeddedHost constructed last becomes the
// active one and stops being it when destroyed. Keep one host at a time, and
// destroy it only after the engine stopped calling (after ZypeExit).
//
// Thread safe: every setter, query and callback takes the host's mutex, so a
// test thread may change the configuration while engine threads read it.
// Main() is the exception: a plain reference for set-up before any read; use
// UpdateMain() while the engine may read.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "HostConfiguration.h"
#include "ZypeUrlF.h"

class CEmbeddedHost {
public:
    // Codes the host itself answers with (Windows system error values).
    static constexpr int32_t kErrNotEnoughMemory = 8;
    static constexpr int32_t kErrNotReady = 21;         // no active host
    static constexpr int32_t kErrInvalidParameter = 87; // unknown type, null pointers
    static constexpr int32_t kErrInsufficientBuffer = 122;
    static constexpr uint32_t kWhitelist = 0;
    static constexpr uint32_t kBlacklist = 1;
    static constexpr uint32_t kNoListType = 0xFFFFFFFFu;

    // One call of pfnReadConfig (bEx false) or pfnReadConfigEx (bEx true).
    struct ReadCall {
        bool bEx = false;
        uint32_t dwFirst = 0;    // first argument
        uint32_t dwModuleId = 0; // second argument
        uint32_t dwType = 0;
        uint32_t dwExtra = 0;              // fourth argument of pfnReadConfigEx
        uint32_t dwListType = kNoListType; // type 1: the list type found in the buffer
        uint64_t qwCapacity = 0;           // *size on entry (0 when size was null)
        int32_t lResult = 0;               // what the host answered
    };

    struct Notification {
        uint32_t dwProtocol = 0;
        uint32_t dwModuleId = 0;
        int32_t lCode = 0;
    };

    // Whether the host keeps a record of every call the library makes (Reads,
    // Notifications): tests look at them; a long-running program keeps none,
    // or they would grow with every load.
    enum class Records { Kept, None };

    explicit CEmbeddedHost(Records records = Records::Kept);
    explicit CEmbeddedHost(const CHostConfiguration &config);
    virtual ~CEmbeddedHost();
    CEmbeddedHost(const CEmbeddedHost &) = delete;
    CEmbeddedHost &operator=(const CEmbeddedHost &) = delete;

    // The block to hand to ZypeInit; valid for the life of the host. Slots 0, 2,
    // 3, 6 and 7 are served; the platform slots 10 to 14 are null (a test may fill them).
    ZypeHostParam *Param();
    static CEmbeddedHost *Active();

    // ---- Configuration ----------------------------------------------------
    void SetConfiguration(const CHostConfiguration &config);
    CHostConfiguration Configuration() const;
    // Replaces the configuration by a description (README.md); false and *error
    // on a syntax error, the configuration then stays as it was.
    bool LoadDescription(std::string_view text, std::string *error = nullptr);
    bool LoadDescriptionFile(const std::string &path, std::string *error = nullptr);
    // Empty configuration; no raw items, count overrides, failures or records;
    // pfnIsConfigChanged answers 0, pfnGetSocketAddress gives no answer.
    void Reset();

    ZypeURLFilterConfig &Main();
    void UpdateMain(const std::function<void(ZypeURLFilterConfig &)> &change);
    // By field name, as in a description's [main] section.
    bool SetMainField(std::string_view name, std::string_view value, std::string *error = nullptr);

    // Texts go into their arrays as given: a text as long as its array leaves it
    // without a NUL; a longer one is cut to the array.
    void AddCategory(std::string code, std::string name);
    void AddGroup(std::string id, std::string name, std::string categories);
    void AddGroupValue(uint32_t value, std::string groups);
    void SetWhitelist(std::vector<std::string> patterns);
    void SetBlacklist(std::vector<std::string> patterns);
    void SetList(uint32_t listType, std::vector<std::string> patterns);
    void SetContentScan(uint32_t threshold, uint32_t reserved0 = 0, uint32_t reserved1 = 0);

    // ---- Raw items and counts (fuzzing, malformed data) -------------------
    // Delivered instead of the built item: the bytes are copied to the start of
    // the buffer, at most its capacity; the rest of the buffer is left as the
    // engine passed it. Type 4 here is the main block of pfnReadConfig.
    void SetRawItem(uint32_t type, std::vector<uint8_t> bytes);
    void SetRawList(uint32_t listType, std::vector<uint8_t> bytes);
    void SetRawContentScan(std::vector<uint8_t> bytes);
    // Writes `count` into the count field of the delivered item (types 2, 3, 5;
    // lists by list type), whatever the entries are: counts like 600 or 0xFFFFFFFF.
    void SetCountOverride(uint32_t type, uint32_t count);
    void SetListCountOverride(uint32_t listType, uint32_t count);
    void ClearRawItems(); // raw items and count overrides

    // ---- Failures -----------------------------------------------------------
    // The matching read returns `code` without touching the buffer; nth 0 fails
    // every matching call, nth n only the n-th (1-based, counted from now).
    void FailRead(uint32_t type, int32_t code, uint32_t nth = 0); // type 1: both lists
    void FailListRead(uint32_t listType, int32_t code, uint32_t nth = 0);
    void FailContentScanRead(int32_t code, uint32_t nth = 0); // pfnReadConfigEx
    void ClearFailures();

    // ---- Answers ------------------------------------------------------------
    void SetConfigChanged(bool changed);   // the standing answer of pfnIsConfigChanged
    void QueueConfigChanged(bool changed); // one answer, given before the standing one
    // pfnGetSocketAddress fills the 128 bytes (zeros after the u16 family) and answers 1.
    void SetSocketAddressFamily(uint16_t family);
    void SetNoSocketAddress(); // answers 0 and leaves the buffer alone

    // ---- Records ------------------------------------------------------------
    std::vector<ReadCall> Reads() const;
    size_t CountReads(uint32_t type, bool ex = false) const;
    std::vector<Notification> Notifications() const;
    uint32_t ConfigChangedQueries() const;
    uint32_t SocketAddressQueries() const;
    void ClearRecords();

private:
    struct FailRule {
        bool bEx;
        uint32_t dwType;
        uint32_t dwListType; // kNoListType: any
        int32_t lCode;
        uint32_t dwNth;
        uint32_t dwSeen;
    };

    friend struct CEmbeddedHostCallbacks;
    int32_t OnReadConfig(bool ex, uint32_t first, uint32_t moduleId, uint32_t type, uint32_t extra,
                         void *buffer, uint64_t *size);
    int32_t DeliverItem(uint32_t type, uint32_t listType, void *buffer, uint64_t capacity);
    int32_t DeliverContentScan(void *buffer, uint64_t capacity);
    bool CheckFailure(bool ex, uint32_t type, uint32_t listType, int32_t &code);
    void OnNotifyError(uint32_t protocol, uint32_t moduleId, int32_t code);
    unsigned char OnGetSocketAddress(void *buffer);
    unsigned char OnIsConfigChanged();
    void ResetLocked();

    mutable std::mutex m_mutex;
    ZypeHostParam m_param;
    CHostConfiguration m_config;
    std::map<uint32_t, std::vector<uint8_t>> m_mapRawItems; // by type
    std::map<uint32_t, std::vector<uint8_t>> m_mapRawLists; // by list type
    bool m_bRawContentScan = false;
    bool m_bKeepRecords = true;
    std::vector<uint8_t> m_vecRawContentScan;
    std::map<uint32_t, uint32_t> m_mapCountOverrides;
    std::map<uint32_t, uint32_t> m_mapListCountOverrides;
    std::vector<FailRule> m_vecFailRules;
    bool m_bConfigChanged = false;
    std::deque<bool> m_queConfigChanged;
    bool m_bSocketAnswer = false;
    uint16_t m_wSocketFamily = 0;
    std::vector<ReadCall> m_vecReads;
    std::vector<Notification> m_vecNotifications;
    uint32_t m_dwConfigChangedQueries = 0;
    uint32_t m_dwSocketAddressQueries = 0;
};
