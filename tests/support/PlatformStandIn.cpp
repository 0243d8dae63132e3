#include "PlatformStandIn.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "EmbeddedHost.h"

namespace {

// The single link between the static entry points and an object. It is atomic because entry points
// read it before they hold a mutex.
std::atomic<CPlatformStandIn *> g_activeStandIn{nullptr};

// Interfaces are numbered values in a range no real object uses.
constexpr uintptr_t kInterfaceBase = 0x00A00000u;
constexpr uintptr_t kInterfaceStep = 0x10u;
constexpr uint64_t kHandleBase = 0xC5C00000u;
constexpr uint32_t kStatusNoPlatform = 0xC0000001u;
constexpr size_t kMaxText = 1u << 16; // bound of a NUL-terminated text read from a record

// Number 1 becomes 0x00A00010 and number 3 becomes 0x00A00030. The result is a token to compare
// and pass back, not an address to read from.
void *InterfaceValue(uint32_t number)
{
    return reinterpret_cast<void *>(kInterfaceBase + kInterfaceStep * number);
}

// Inverse of InterfaceValue. Null, the base itself, lower values and values off the 0x10 grid give
// 0, which is not handed out because numbering starts at 1. A nonzero result says nothing about
// being open; m_setOpenInterfaces decides that.
uint32_t InterfaceNumber(const void *iface)
{
    const auto v = reinterpret_cast<uintptr_t>(iface);
    if (v <= kInterfaceBase || (v - kInterfaceBase) % kInterfaceStep != 0)
        return 0;
    return static_cast<uint32_t>((v - kInterfaceBase) / kInterfaceStep);
}

// Tests the top bit, as for an NTSTATUS error or warning: 0xC0000001 is a failure, while
// 0x00000105 still counts as success and lets outputs be filled.
bool IsFailure(uint32_t status) { return (status & 0x80000000u) != 0; }

} // namespace

// The plain functions the slots point at.
struct CPlatformStandInEntries {
    static int32_t Initialize(uint32_t *pluginId, uint32_t one)
    {
        CPlatformStandIn *s = g_activeStandIn.load();
        return s != nullptr ? s->OnInitialize(pluginId, one, false) : -1;
    }
    // Shares OnInitialize with the entry above; the last argument tells the two apart.
    static int32_t Uninitialize(uint32_t *pluginId, uint32_t one)
    {
        CPlatformStandIn *s = g_activeStandIn.load();
        return s != nullptr ? s->OnInitialize(pluginId, one, true) : -1;
    }
    static void *QueryInterface(uint32_t pluginId, uint32_t interfaceId)
    {
        CPlatformStandIn *s = g_activeStandIn.load();
        return s != nullptr ? s->OnQueryInterface(pluginId, interfaceId) : nullptr;
    }
    static void ReleaseInterface(void *iface)
    {
        if (CPlatformStandIn *s = g_activeStandIn.load())
            s->OnReleaseInterface(iface);
    }
    static uint32_t CallFunc(void *iface, uint32_t command, void *input, uint32_t inputSize,
                             void *output, uint32_t *outputSize)
    {
        CPlatformStandIn *s = g_activeStandIn.load();
        return s != nullptr ? s->OnCallFunc(iface, command, input, inputSize, output, outputSize)
                            : kStatusNoPlatform;
    }
};

// ---- Call ------------------------------------------------------------------

std::string CPlatformStandIn::Call::Referenced(uint32_t offset) const
{
    // An absent offset and an empty text both give an empty string; Refers() tells them apart.
    const auto it = mapReferenced.find(offset);
    return it != mapReferenced.end() ? it->second : std::string();
}

// Reads through memcpy, so the offset need not be aligned. A field that does not fit entirely
// gives 0: in a 6-byte record offset 2 is readable and offset 3 is not.
uint32_t CPlatformStandIn::Call::U32At(size_t offset) const
{
    uint32_t v = 0;
    if (offset + sizeof v <= vecInput.size())
        std::memcpy(&v, vecInput.data() + offset, sizeof v);
    return v;
}

uint64_t CPlatformStandIn::Call::U64At(size_t offset) const
{
    uint64_t v = 0;
    if (offset + sizeof v <= vecInput.size())
        std::memcpy(&v, vecInput.data() + offset, sizeof v);
    return v;
}

// ---- Set-up ----------------------------------------------------------------

CPlatformStandIn::CPlatformStandIn(CEmbeddedHost &host) : m_vecRateResult(kRateResultSize, 0)
{
    // The slots are filled with static functions, because a plain function pointer cannot carry an
    // object. m_vecRateResult already has its full size here and keeps it, which the later copies
    // of kRateResultSize bytes depend on.
    ZypeHostParam *p = host.Param();
    p->fnPavoPluginInitialize = &CPlatformStandInEntries::Initialize;
    p->fnPavoPluginUninitialize = &CPlatformStandInEntries::Uninitialize;
    p->QueryInterface = &CPlatformStandInEntries::QueryInterface;
    p->ReleaseInterface = &CPlatformStandInEntries::ReleaseInterface;
    p->CallFunc = &CPlatformStandInEntries::CallFunc;
    m_vecCalls.reserve(64);
    m_vecJournal.reserve(128);
    // Stored last, since from here on another thread may call into this object.
    g_activeStandIn.store(this);
}

CPlatformStandIn::~CPlatformStandIn()
{
    CPlatformStandIn *self = this;
    g_activeStandIn.compare_exchange_strong(self, nullptr);
}

CPlatformStandIn *CPlatformStandIn::Active() { return g_activeStandIn.load(); }

std::string CPlatformStandIn::CommandName(uint32_t command)
{
    switch (command) {
    case kCmdRate:
        return "RATE";
    case kCmdPurge:
        return "PURGE";
    case kCmdInitScan:
        return "INIT";
    case kCmdAddContent:
        return "ADD";
    case kCmdScanContent:
        return "SCAN";
    case kCmdUninitScan:
        return "UNINIT";
    // An unknown command is shown in hexadecimal; "0x" with eight digits and the terminator takes
    // 11 of the 16 bytes.
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(command));
        return text;
    }
    }
}

// ---- Answers ---------------------------------------------------------------

void CPlatformStandIn::SetInitializeResult(int32_t result)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_lInitializeResult = result;
}

void CPlatformStandIn::SetNoInterface(bool none)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bNoInterface = none;
}

void CPlatformStandIn::SetStatus(uint32_t command, uint32_t status)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapStatus[command] = status;
}

// Queued statuses are kept per command, so one for the scan command is not used up by a rate call.
void CPlatformStandIn::QueueStatus(uint32_t command, uint32_t status)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mapQueued[command].push_back(status);
}

void CPlatformStandIn::SetRateResult(const void *record, size_t size)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Clearing first keeps bytes of an earlier, longer record from showing behind a shorter one. A
    // null record therefore sets an all-zero result, and input beyond kRateResultSize is cut off.
    std::fill(m_vecRateResult.begin(), m_vecRateResult.end(), 0);
    if (record != nullptr)
        std::memcpy(m_vecRateResult.data(), record, std::min<size_t>(size, kRateResultSize));
}

void CPlatformStandIn::SetScanResult(uint8_t score, uint32_t threatType)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_ui8Score = score;
    m_dwThreatType = threatType;
}

void CPlatformStandIn::SetZeroHandle(bool zero)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_bZeroHandle = zero;
}

// ---- Records ---------------------------------------------------------------

std::vector<CPlatformStandIn::Call> CPlatformStandIn::Calls() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_vecCalls;
}

std::vector<CPlatformStandIn::Call> CPlatformStandIn::Calls(uint32_t command) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<Call> calls;
    for (const Call &c : m_vecCalls) {
        if (c.dwCommand == command)
            calls.push_back(c);
    }
    return calls;
}

size_t CPlatformStandIn::CountCalls(uint32_t command) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<size_t>(
        std::count_if(m_vecCalls.begin(), m_vecCalls.end(),
                      [&](const Call &c) { return c.dwCommand == command; }));
}

std::vector<std::string> CPlatformStandIn::Journal() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_vecJournal;
}

uint32_t CPlatformStandIn::InitializeCalls() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_dwInitializeCalls;
}

uint32_t CPlatformStandIn::UninitializeCalls() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_dwUninitializeCalls;
}

uint32_t CPlatformStandIn::OpenInterfaces() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<uint32_t>(m_setOpenInterfaces.size());
}

uint32_t CPlatformStandIn::OpenHandles() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return static_cast<uint32_t>(m_setOpenHandles.size());
}

std::vector<std::string> CPlatformStandIn::Faults() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_vecFaults;
}

// Configured answers, queued statuses and the number counters also survive, so an interface opened
// before the clearing can be released afterwards without a fault, and its number is not given out
// again.
void CPlatformStandIn::ClearRecords()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_vecCalls.clear();
    m_vecJournal.clear();
    m_vecFaults.clear();
    m_dwInitializeCalls = 0;
    m_dwUninitializeCalls = 0;
}

// ---- Entry points ------------------------------------------------------------

void CPlatformStandIn::Fault(std::string text) { m_vecFaults.push_back(std::move(text)); }

// Takes the mutex for the whole call. Fault() and NextStatus() take no lock themselves and must be
// called with it held; locking the non-recursive std::mutex again there would be an error.
int32_t CPlatformStandIn::OnInitialize(const uint32_t *pluginId, uint32_t one, bool uninit)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const char *name = uninit ? "uninitialize" : "initialize";
    m_vecJournal.push_back(name);
    // Unexpected arguments leave a fault text but do not change the answer.
    if (pluginId == nullptr || *pluginId != kPluginId || one != 1)
        Fault(std::string(name) + " with unexpected arguments");
    // The configured result applies to initialising alone; uninitialising answers 0.
    if (uninit) {
        ++m_dwUninitializeCalls;
        return 0;
    }
    ++m_dwInitializeCalls;
    return m_lInitializeResult;
}

void *CPlatformStandIn::OnQueryInterface(uint32_t pluginId, uint32_t interfaceId)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (pluginId != kPluginId || interfaceId != kInterfaceId)
        Fault("query with unexpected ids");
    // A refused query uses up no number, so the next successful one continues the sequence without
    // a gap.
    if (m_bNoInterface) {
        m_vecJournal.push_back("query#0");
        return nullptr;
    }
    const uint32_t number = m_dwNextInterface++;
    m_setOpenInterfaces.insert(number);
    m_vecJournal.push_back("query#" + std::to_string(number));
    return InterfaceValue(number);
}

void CPlatformStandIn::OnReleaseInterface(void *iface)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const uint32_t number = InterfaceNumber(iface);
    m_vecJournal.push_back("release#" + std::to_string(number));
    // Catches a second release as well as a foreign pointer: the latter has number 0, which is not
    // in the set.
    if (m_setOpenInterfaces.erase(number) == 0)
        Fault("release of interface #" + std::to_string(number) + ", which is not open");
}

// Call with the mutex held; each call consumes one queued status. With A and B queued and C
// standing, four calls give A, B, C, C. The emptied queue stays in the map, hence the check for
// empty.
uint32_t CPlatformStandIn::NextStatus(uint32_t command)
{
    auto queued = m_mapQueued.find(command);
    if (queued != m_mapQueued.end() && !queued->second.empty()) {
        const uint32_t status = queued->second.front();
        queued->second.pop_front();
        return status;
    }
    const auto standing = m_mapStatus.find(command);
    return standing != m_mapStatus.end() ? standing->second : 0;
}

// Works on the copied input bytes and follows the pointers in them while the caller's memory is
// still valid. The offsets assume 8-byte pointers. A null pointer, or one beyond the end of the
// record, leaves no entry.
void CPlatformStandIn::CaptureReferences(Call &call) const
{
    auto pointerAt = [&](size_t offset) {
        const void *p = nullptr;
        if (offset + sizeof p <= call.vecInput.size())
            std::memcpy(&p, call.vecInput.data() + offset, sizeof p);
        return static_cast<const char *>(p);
    };
    // For NUL-terminated texts; a longer one is cut at kMaxText bytes.
    auto text = [&](uint32_t offset) {
        if (const char *p = pointerAt(offset))
            call.mapReferenced[offset] = std::string(p, strnlen(p, kMaxText));
    };
    // For data whose length stands elsewhere in the record, so it may contain NUL bytes. Length 0
    // still makes an entry, and Refers() is then true.
    auto block = [&](uint32_t offset, size_t lengthOffset) {
        if (const char *p = pointerAt(offset))
            call.mapReferenced[offset] = std::string(p, call.U32At(lengthOffset));
    };
    switch (call.dwCommand) {
    case kCmdRate:
        for (uint32_t offset : {8u, 16u, 24u, 40u})
            text(offset);
        break;
    case kCmdAddContent:
        block(8, 56);
        block(16, 60);
        // Four pointers at 24, 32, 40 and 48 pair with four 32-bit lengths at 64, 68, 72 and 76.
        for (uint32_t kind = 0; kind < 4; ++kind)
            block(24 + 8 * kind, 64 + 4 * kind);
        break;
    case kCmdScanContent:
        // Copies a full rating record, so the pointer must refer to at least kRateResultSize
        // readable bytes.
        if (const char *p = pointerAt(8))
            call.mapReferenced[8] = std::string(p, kRateResultSize);
        break;
    default:
        break;
    }
}

// Runs in a fixed order: describe the call, copy its input, pick the status, fill the output,
// store the record. The mutex is held throughout, so journal and records agree on the order of
// calls.
uint32_t CPlatformStandIn::OnCallFunc(void *iface, uint32_t command, void *input,
                                      uint32_t inputSize, void *output, uint32_t *outputSize)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Call call;
    call.dwCommand = command;
    call.dwInterface = InterfaceNumber(iface);
    call.pInput = input;
    call.dwInputSize = inputSize;
    call.bOutput = output != nullptr;
    call.bOutputSize = outputSize != nullptr;
    // Without a size pointer the capacity is 0, and the copies below then write nothing even if an
    // output pointer was passed.
    call.dwOutputCapacity = outputSize != nullptr ? *outputSize : 0;
    m_vecJournal.push_back("call#" + std::to_string(call.dwInterface) + " " + CommandName(command));
    // The call is still answered after this fault, so the test sees the code's further steps.
    if (m_setOpenInterfaces.count(call.dwInterface) == 0)
        Fault("call through interface #" + std::to_string(call.dwInterface) +
              ", which is not open");

    // This command passes the handle itself as the pointer value, so it must not be dereferenced.
    if (command == kCmdUninitScan) {
        call.qwHandle = reinterpret_cast<uintptr_t>(input);
    } else if (input != nullptr && inputSize != 0) {
        const auto *bytes = static_cast<const uint8_t *>(input);
        call.vecInput.assign(bytes, bytes + inputSize);
        // Add and scan records begin with the handle in their first eight bytes.
        if (command == kCmdAddContent || command == kCmdScanContent)
            call.qwHandle = call.U64At(0);
        CaptureReferences(call);
    }

    const uint32_t status = NextStatus(command);
    call.dwStatus = status;
    const uint32_t capacity = call.dwOutputCapacity;
    // A rating comes with its record also when its status is an error (the
    // safe-URL statuses are told apart by the record's score).
    if (command == kCmdRate && output != nullptr)
        std::memcpy(output, m_vecRateResult.data(), std::min<uint32_t>(capacity, kRateResultSize));
    if (!IsFailure(status)) {
        switch (command) {
        case kCmdInitScan: {
            // The first handle is 0xC5C00001. With m_bZeroHandle set the counter does not advance,
            // and nothing is added to the open set.
            const uint64_t handle = m_bZeroHandle ? 0 : kHandleBase + m_qwNextHandle++;
            if (handle != 0)
                m_setOpenHandles.insert(handle);
            call.qwHandle = handle;
            // The handle is written whole or not at all.
            if (output != nullptr && capacity >= sizeof handle)
                std::memcpy(output, &handle, sizeof handle);
            break;
        }
        case kCmdScanContent: {
            // The score goes to byte 0 and the threat type to bytes 4 to 7, with zeros between. A
            // capacity of 4 receives the score without the type.
            uint8_t result[8] = {};
            result[0] = m_ui8Score;
            std::memcpy(result + 4, &m_dwThreatType, sizeof m_dwThreatType);
            if (output != nullptr)
                std::memcpy(output, result, std::min<uint32_t>(capacity, sizeof result));
            break;
        }
        case kCmdUninitScan:
            // Reached on success only, so a failing uninit leaves the handle counted as open.
            // Ending a handle twice finds nothing to erase and is noted.
            if (m_setOpenHandles.erase(call.qwHandle) == 0)
                Fault("uninit of a handle that is not open");
            break;
        default:
            break;
        }
    }
    // Stored last, because the status and the handle from an init are known only now; the move
    // leaves call empty.
    m_vecCalls.push_back(std::move(call));
    return status;
}
