#include "EmbeddedHost.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "HostDescription.h"
#include "HostItems.h"
#include "MainFields.h"
#include "ZyPort/FileText.h"

namespace {

std::atomic<CEmbeddedHost *> g_activeHost{nullptr};

// Copies raw bytes to the start of the buffer, at most its capacity.
void CopyRaw(void *buffer, uint64_t capacity, const std::vector<uint8_t> &bytes)
{
    const size_t length = static_cast<size_t>(std::min<uint64_t>(bytes.size(), capacity));
    if (length != 0) {
        std::memcpy(buffer, bytes.data(), length);
    }
}

// Writes a count into a delivered item when its count field fits the buffer.
void WriteCount(void *buffer, uint64_t capacity, size_t offset, uint32_t count)
{
    if (offset + sizeof(count) <= capacity) {
        std::memcpy(static_cast<unsigned char *>(buffer) + offset, &count, sizeof(count));
    }
}

} // namespace

// The plain functions in the host block. No exception leaves them: the engine
// calls them as C functions.
struct CEmbeddedHostCallbacks {
    static int32_t NotifyError(uint32_t protocol, uint32_t moduleId, int32_t code)
    {
        if (CEmbeddedHost *host = g_activeHost.load()) {
            try {
                host->OnNotifyError(protocol, moduleId, code);
            } catch (...) {
            }
        }
        return 0;
    }

    static int32_t ReadConfig(uint32_t zero, uint32_t moduleId, uint32_t type, void *buffer,
                              uint64_t *size)
    {
        return Read(false, zero, moduleId, type, 0, buffer, size);
    }

    static int32_t ReadConfigEx(uint32_t zero, uint32_t moduleId, uint32_t type, uint32_t extra,
                                void *buffer, uint64_t *size)
    {
        return Read(true, zero, moduleId, type, extra, buffer, size);
    }

    static unsigned char GetSocketAddress(void *buffer128)
    {
        CEmbeddedHost *host = g_activeHost.load();
        try {
            return host != nullptr ? host->OnGetSocketAddress(buffer128) : 0;
        } catch (...) {
            return 0;
        }
    }

    static unsigned char IsConfigChanged(uint32_t, uint32_t)
    {
        CEmbeddedHost *host = g_activeHost.load();
        try {
            return host != nullptr ? host->OnIsConfigChanged() : 0;
        } catch (...) {
            return 0;
        }
    }

private:
    static int32_t Read(bool ex, uint32_t zero, uint32_t moduleId, uint32_t type, uint32_t extra,
                        void *buffer, uint64_t *size)
    {
        CEmbeddedHost *host = g_activeHost.load();
        if (host == nullptr) {
            return CEmbeddedHost::kErrNotReady;
        }
        try {
            return host->OnReadConfig(ex, zero, moduleId, type, extra, buffer, size);
        } catch (const std::bad_alloc &) {
            return CEmbeddedHost::kErrNotEnoughMemory;
        } catch (...) {
            return CEmbeddedHost::kErrInvalidParameter;
        }
    }
};

CEmbeddedHost::CEmbeddedHost(Records records) : m_param{}, m_bKeepRecords(records == Records::Kept)
{
    m_param.pfnNotifyError = &CEmbeddedHostCallbacks::NotifyError;
    m_param.pfnReadConfig = &CEmbeddedHostCallbacks::ReadConfig;
    m_param.pfnReadConfigEx = &CEmbeddedHostCallbacks::ReadConfigEx;
    m_param.pfnGetSocketAddress = &CEmbeddedHostCallbacks::GetSocketAddress;
    m_param.pfnIsConfigChanged = &CEmbeddedHostCallbacks::IsConfigChanged;
    // Room for the records of a typical test without growing under the lock.
    m_vecReads.reserve(256);
    m_vecNotifications.reserve(64);
    g_activeHost.store(this);
}

CEmbeddedHost::CEmbeddedHost(const CHostConfiguration &config) : CEmbeddedHost()
{
    m_config = config;
}

CEmbeddedHost::~CEmbeddedHost()
{
    CEmbeddedHost *self = this;
    g_activeHost.compare_exchange_strong(self, nullptr);
}

ZypeHostParam *CEmbeddedHost::Param() { return &m_param; }

CEmbeddedHost *CEmbeddedHost::Active() { return g_activeHost.load(); }

// ---- Configuration ------------------------------------------------------------

void CEmbeddedHost::SetConfiguration(const CHostConfiguration &config)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_config = config;
}

CHostConfiguration CEmbeddedHost::Configuration() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_config;
}

bool CEmbeddedHost::LoadDescription(std::string_view text, std::string *error)
{
    CHostConfiguration parsed;
    if (!ParseHostDescription(text, parsed, error)) {
        return false;
    }
    SetConfiguration(parsed);
    return true;
}

bool CEmbeddedHost::LoadDescriptionFile(const std::string &path, std::string *error)
{
    std::string text;
    std::string reason;
    if (!ZyPort::ReadTextFile(path, kMaxDescriptionBytes, text, reason)) {
        if (error != nullptr) {
            *error = "cannot read " + path + ": " + reason;
        }
        return false;
    }
    return LoadDescription(text, error);
}

void CEmbeddedHost::Reset()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    ResetLocked();
}

void CEmbeddedHost::ResetLocked()
{
    m_config = CHostConfiguration();
    m_mapRawItems.clear();
    m_mapRawLists.clear();
    m_bRawContentScan = false;
    m_vecRawContentScan.clear();
    m_mapCountOverrides.clear();
    m_mapListCountOverrides.clear();
    m_vecFailRules.clear();
    m_bConfigChanged = false;
    m_queConfigChanged.clear();
    m_bSocketAnswer = false;
    m_wSocketFamily = 0;
    m_vecReads.clear();
    m_vecNotifications.clear();
    m_dwConfigChangedQueries = 0;
    m_dwSocketAddressQueries = 0;
}

ZypeURLFilterConfig &CEmbeddedHost::Main() { return m_config.m_main; }

void CEmbeddedHost::UpdateMain(const std::function<void(ZypeURLFilterConfig &)> &change)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    change(m_config.m_main);
}

bool CEmbeddedHost::SetMainField(std::string_view name, std::string_view value, std::string *error)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return ::SetMainField(m_config.m_main, name, value, error);
}

void CEmbeddedHost::AddCategory(std::string code, std::string name)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_config.m_vecCategories.push_back({std::move(code), std::move(name)});
}

void CEmbeddedHost::AddGroup(std::string id, std::string name, std::string categories)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_config.m_vecGroups.push_back({std::move(id), std::move(name), std::move(categories)});
}

void CEmbeddedHost::AddGroupValue(uint32_t value, std::string groups)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_config.m_vecGroupValues.push_back({value, std::move(groups)});
}

void CEmbeddedHost::SetWhitelist(std::vector<std::string> patterns)
{
    SetList(kWhitelist, std::move(patterns));
}

void CEmbeddedHost::SetBlacklist(std::vector<std::string> patterns)
{
    SetList(kBlacklist, std::move(patterns));
}

void CEmbeddedHost::SetList(uint32_t listType, std::vector<std::string> patterns)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    (listType == kWhitelist ? m_config.m_vecWhitelist : m_config.m_vecBlacklist) =
        std::move(patterns);
}

void CEmbeddedHost::SetContentScan(uint32_t threshold, uint32_t reserved0, uint32_t reserved1)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_config.m_contentScan.dwReserved0 = reserved0;
    m_config.m_contentScan.dwReserved1 = reserved1;
    m_config.m_contentScan.dwContentScanThreshold = threshold;
}

// ---- Raw items and counts ----------------------------------------------------------

void CEmbeddedHost::SetRawItem(uint32_t type, std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapRawItems[type] = std::move(bytes);
}

void CEmbeddedHost::SetRawList(uint32_t listType, std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapRawLists[listType] = std::move(bytes);
}

void CEmbeddedHost::SetRawContentScan(std::vector<uint8_t> bytes)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bRawContentScan = true;
    m_vecRawContentScan = std::move(bytes);
}

void CEmbeddedHost::SetCountOverride(uint32_t type, uint32_t count)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapCountOverrides[type] = count;
}

void CEmbeddedHost::SetListCountOverride(uint32_t listType, uint32_t count)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapListCountOverrides[listType] = count;
}

void CEmbeddedHost::ClearRawItems()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapRawItems.clear();
    m_mapRawLists.clear();
    m_bRawContentScan = false;
    m_vecRawContentScan.clear();
    m_mapCountOverrides.clear();
    m_mapListCountOverrides.clear();
}

// ---- Failures and answers -------------------------------------------------------------

void CEmbeddedHost::FailRead(uint32_t type, int32_t code, uint32_t nth)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_vecFailRules.push_back({false, type, kNoListType, code, nth, 0});
}

void CEmbeddedHost::FailListRead(uint32_t listType, int32_t code, uint32_t nth)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_vecFailRules.push_back({false, ZYPE_CFG_URL_LIST, listType, code, nth, 0});
}

void CEmbeddedHost::FailContentScanRead(int32_t code, uint32_t nth)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_vecFailRules.push_back({true, ZYPE_CFG_MAIN, kNoListType, code, nth, 0});
}

void CEmbeddedHost::ClearFailures()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_vecFailRules.clear();
}

void CEmbeddedHost::SetConfigChanged(bool changed)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bConfigChanged = changed;
}

void CEmbeddedHost::QueueConfigChanged(bool changed)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_queConfigChanged.push_back(changed);
}

void CEmbeddedHost::SetSocketAddressFamily(uint16_t family)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bSocketAnswer = true;
    m_wSocketFamily = family;
}

void CEmbeddedHost::SetNoSocketAddress()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bSocketAnswer = false;
}

// ---- Records ------------------------------------------------------------------

std::vector<CEmbeddedHost::ReadCall> CEmbeddedHost::Reads() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_vecReads;
}

size_t CEmbeddedHost::CountReads(uint32_t type, bool ex) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    size_t count = 0;
    for (const ReadCall &call : m_vecReads) {
        count += (call.dwType == type && call.bEx == ex) ? 1 : 0;
    }
    return count;
}

std::vector<CEmbeddedHost::Notification> CEmbeddedHost::Notifications() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_vecNotifications;
}

uint32_t CEmbeddedHost::ConfigChangedQueries() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_dwConfigChangedQueries;
}

uint32_t CEmbeddedHost::SocketAddressQueries() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_dwSocketAddressQueries;
}

void CEmbeddedHost::ClearRecords()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_vecReads.clear();
    m_vecNotifications.clear();
    m_dwConfigChangedQueries = 0;
    m_dwSocketAddressQueries = 0;
}

// ---- Callbacks --------------------------------------------------------------------

int32_t CEmbeddedHost::OnReadConfig(bool ex, uint32_t first, uint32_t moduleId, uint32_t type,
                                    uint32_t extra, void *buffer, uint64_t *size)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    ReadCall call;
    call.bEx = ex;
    call.dwFirst = first;
    call.dwModuleId = moduleId;
    call.dwType = type;
    call.dwExtra = extra;
    call.qwCapacity = size != nullptr ? *size : 0;
    if (!ex && type == ZYPE_CFG_URL_LIST && buffer != nullptr &&
        call.qwCapacity >= sizeof(uint32_t)) {
        std::memcpy(&call.dwListType, buffer, sizeof(uint32_t));
    }

    int32_t result = 0;
    if (buffer == nullptr || size == nullptr) {
        result = kErrInvalidParameter;
    } else if (CheckFailure(ex, type, call.dwListType, result)) {
        // result holds the injected code
    } else if (ex) {
        result = (type == ZYPE_CFG_MAIN && extra == 0) ? DeliverContentScan(buffer, *size)
                                                       : kErrInvalidParameter;
    } else {
        result = DeliverItem(type, call.dwListType, buffer, *size);
    }
    call.lResult = result;
    if (m_bKeepRecords)
        m_vecReads.push_back(call);
    return result;
}

bool CEmbeddedHost::CheckFailure(bool ex, uint32_t type, uint32_t listType, int32_t &code)
{
    bool failed = false;
    for (FailRule &rule : m_vecFailRules) {
        if (rule.bEx != ex || rule.dwType != type ||
            (rule.dwListType != kNoListType && rule.dwListType != listType)) {
            continue;
        }
        ++rule.dwSeen;
        if (!failed && (rule.dwNth == 0 || rule.dwNth == rule.dwSeen)) {
            code = rule.lCode;
            failed = true;
        }
    }
    return failed;
}

int32_t CEmbeddedHost::DeliverItem(uint32_t type, uint32_t listType, void *buffer,
                                   uint64_t capacity)
{
    const size_t itemSize = HostItems::ItemSize(type);
    if (itemSize == 0 ||
        (type == ZYPE_CFG_URL_LIST && listType != kWhitelist && listType != kBlacklist)) {
        return kErrInvalidParameter;
    }

    const std::vector<uint8_t> *raw = nullptr;
    if (type == ZYPE_CFG_URL_LIST) {
        const auto it = m_mapRawLists.find(listType);
        raw = it != m_mapRawLists.end() ? &it->second : nullptr;
    } else {
        const auto it = m_mapRawItems.find(type);
        raw = it != m_mapRawItems.end() ? &it->second : nullptr;
    }

    if (raw != nullptr) {
        CopyRaw(buffer, capacity, *raw);
    } else {
        if (capacity < itemSize) {
            return kErrInsufficientBuffer;
        }
        switch (type) {
        case ZYPE_CFG_URL_LIST:
            HostItems::FillList(m_config, listType, *static_cast<ZypeUrlList *>(buffer));
            break;
        case ZYPE_CFG_CATEGORIES:
            HostItems::FillCategories(m_config, *static_cast<ZypeCategoryList *>(buffer));
            break;
        case ZYPE_CFG_CATEGORY_GROUPS:
            HostItems::FillGroups(m_config, *static_cast<ZypeCategoryGroupList *>(buffer));
            break;
        case ZYPE_CFG_GROUP_VALUES:
            HostItems::FillGroupValues(m_config, *static_cast<ZypeGroupValueList *>(buffer));
            break;
        default:
            std::memcpy(buffer, &m_config.m_main, sizeof(m_config.m_main));
            break;
        }
    }

    const size_t countOffset = HostItems::CountOffset(type);
    if (type == ZYPE_CFG_URL_LIST) {
        const auto it = m_mapListCountOverrides.find(listType);
        if (it != m_mapListCountOverrides.end()) {
            WriteCount(buffer, capacity, countOffset, it->second);
        }
    } else if (countOffset != SIZE_MAX) {
        const auto it = m_mapCountOverrides.find(type);
        if (it != m_mapCountOverrides.end()) {
            WriteCount(buffer, capacity, countOffset, it->second);
        }
    }
    return 0;
}

int32_t CEmbeddedHost::DeliverContentScan(void *buffer, uint64_t capacity)
{
    if (m_bRawContentScan) {
        CopyRaw(buffer, capacity, m_vecRawContentScan);
        return 0;
    }
    if (capacity < sizeof(ZypeContentScanConfig)) {
        return kErrInsufficientBuffer;
    }
    std::memcpy(buffer, &m_config.m_contentScan, sizeof(m_config.m_contentScan));
    return 0;
}

void CEmbeddedHost::OnNotifyError(uint32_t protocol, uint32_t moduleId, int32_t code)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_bKeepRecords)
        m_vecNotifications.push_back({protocol, moduleId, code});
}

unsigned char CEmbeddedHost::OnGetSocketAddress(void *buffer)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_dwSocketAddressQueries;
    if (!m_bSocketAnswer || buffer == nullptr) {
        return 0;
    }
    std::memset(buffer, 0, 128);
    std::memcpy(buffer, &m_wSocketFamily, sizeof(m_wSocketFamily));
    return 1;
}

unsigned char CEmbeddedHost::OnIsConfigChanged()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_dwConfigChangedQueries;
    if (!m_queConfigChanged.empty()) {
        const bool answer = m_queConfigChanged.front();
        m_queConfigChanged.pop_front();
        return answer ? 1 : 0;
    }
    return m_bConfigChanged ? 1 : 0;
}
