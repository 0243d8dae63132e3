// The seven exported functions: each forwards to the one engine object; no
// exception crosses this boundary.
#include <atomic>
#include <cstdint>
#include <new>
#include <string>

#include "ZyCommon/DebugLog.h"
#include "ZyCommon/Utility.h"
#include "ZyCommon/ZyComn_Storage.h"
#include "ZyPort/Module.h"
#include "ZypeUrlF.h"
#include "config/RetiredTables.h"
#include "engine/ExportGuard.h"
#include "engine/UrlFilterEngine.h"

namespace {

constexpr char kLogSource[] = "ZypeUrlF";
using ZyCommon::kLogLevelEntry;

constexpr char kLoggerName[] = "ZypeURLf";
constexpr char kSettingsFile[] = "ZyProxy.ini";
constexpr uint32_t kStorageIniFile = 1;

// The engine lives in the module's own memory, and its destructor runs only
// when the engine is not running: a host that ends its process without
// ZypeExit may still have threads scanning while the static objects go, and
// then everything is left as it is.
class CModuleEngine {
public:
    CModuleEngine() : m_pEngine(new (m_aStorage) CUrlFilterEngine) {}
    ~CModuleEngine()
    {
        if (!m_bRunning.load() && !ZyPort::IsProcessEnding()) {
            m_pEngine->~CUrlFilterEngine();
            CRetiredTables::FreeAll(); // those of the snapshots it just deleted
        }
    }
    CModuleEngine(const CModuleEngine &) = delete;
    CModuleEngine &operator=(const CModuleEngine &) = delete;

    CUrlFilterEngine *operator->() const { return m_pEngine; }
    // From the start of a ZypeInit that succeeds to the end of ZypeExit.
    void SetRunning(bool running) { m_bRunning.store(running); }

private:
    alignas(CUrlFilterEngine) unsigned char m_aStorage[sizeof(CUrlFilterEngine)];
    CUrlFilterEngine *const m_pEngine;
    std::atomic<bool> m_bRunning{false};
};

CModuleEngine g_engine;

// The log prints contexts with "0x%08x": the low 32 bits of the address.
unsigned LowBits(const void *p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The host block to notify when an export that reports its failures to the
// host loses an exception.
const ZypeHostParam *Host() { return g_engine->HostParam(); }

} // namespace

extern "C" {

ZYPE_API int32_t ZypeInit(ZypeHostParam *pHostParam)
{
    return RunGuarded("ZypeInit", pHostParam, [&] {
        const std::string folder = ZyCommon::GetApplicationPath(ZyPort::GetOwnModule());
        const ZyCommon::Storage::Key key(kStorageIniFile, folder.c_str(), kSettingsFile);
        ZyCommon::g_debugLog.Initialize(kLoggerName, key, 0);
        g_engine.SetRunning(true);
        ZY_LOG(kLogLevelEntry, "ZypeInit() entered");
        const int32_t r = g_engine->Init(pHostParam);
        ZY_LOG(kLogLevelEntry, "ZypeInit() returns %ld", static_cast<long>(r));
        g_engine.SetRunning(r == ZYPE_OK); // a host does not scan after a failed start
        return r;
    });
}

ZYPE_API int32_t ZypeExit(void)
{
    const int32_t r = RunGuarded("ZypeExit", nullptr, [] {
        ZY_LOG(kLogLevelEntry, "ZypeExit() entered");
        const int32_t code = g_engine->Exit();
        ZY_LOG(kLogLevelEntry, "ZypeExit() returns %ld", static_cast<long>(code));
        return code;
    });
    ZyCommon::g_debugLog.Uninitialize();
    g_engine.SetRunning(false);
    return r;
}

ZYPE_API ZypxContext ZypeCreateContext(ZypeContextParam *pParam)
{
    ZypxContext ctx = ZYPX_INVALID_CONTEXT;
    RunGuarded("ZypeCreateContext", Host(), [&] {
        ZY_LOG(kLogLevelEntry, "ZypeCreateContext() entered");
        ctx = g_engine->CreateContext(pParam);
        ZY_LOG(kLogLevelEntry, "ZypeCreateContext() returns (ctx=0x%08x)", LowBits(ctx));
        return ZYPE_OK;
    });
    return ctx;
}

ZYPE_API void ZypeFreeContext(ZypxContext ctx)
{
    RunGuarded("ZypeFreeContext", Host(), [&] {
        ZY_LOG(kLogLevelEntry, "ZypeFreeContext() entered (ctx=0x%08x)", LowBits(ctx));
        g_engine->FreeContext(ctx);
        ZY_LOG(kLogLevelEntry, "ZypeFreeContext() returns");
        return ZYPE_OK;
    });
}

ZYPE_API int32_t ZypeScan(ZypxContext ctx, ZypeScanInput *pInput, ZypeScanOutput *pOutput)
{
    return RunGuarded("ZypeScan", Host(), [&] {
        ZY_LOG(kLogLevelEntry, "ZypeScan() entered");
        const int32_t r = g_engine->Scan(ctx, pInput, pOutput);
        ZY_LOG(kLogLevelEntry, "ZypeScan() returns %ld", static_cast<long>(r));
        return r;
    });
}

ZYPE_API int32_t ZypeFreeOutput(ZypxContext, ZypeScanOutput *pOutput)
{
    return RunGuarded("ZypeFreeOutput", Host(), [&] {
        ZY_LOG(kLogLevelEntry, "ZypeFreeOutput() entered");
        const int32_t r = g_engine->FreeOutput(pOutput);
        ZY_LOG(kLogLevelEntry, "ZypeFreeOutput() returns %ld", static_cast<long>(r));
        return r;
    });
}

ZYPE_API int32_t ZypeAction(ZypeActionParam *pParam)
{
    // ZypeAction makes no host call of its own.
    return RunGuarded("ZypeAction", nullptr, [&] { return g_engine->Action(pParam); });
}

} // extern "C"
