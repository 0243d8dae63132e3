// Arbitrary bytes as a URL filter setting and a scan request. The input picks
// the rating mode (direct through the stand-in rating library, or the plug-in
// platform), whether rating is on, the mode and the checks of the main block,
// the whitelist and blacklist, the platform's rating record, whether the debug
// log writes, and the request itself. The engine must answer every request
// without reading outside it, and every record it makes is freed.
//
// Input: 4 setting bytes, a whitelist and a blacklist (a length byte each,
// then patterns separated by '\n'), in platform mode a length byte and up to
// 64 bytes of the rating record, then 3 request bytes (content type, resource,
// null block) and the memblock.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "EmbeddedHost.h"
#include "FuzzLog.h"
#include "FuzzPolicy.h"
#include "PlatformStandIn.h"
#include "ZyPort/System.h"
#include "engine/UrlFilterEngine.h"

namespace {

// Host names the stand-in rating library rates in particular ways.
const char kRatings[] = "[Default]\n"
                        "Categories=10\n"
                        "[Host cat.example]\nCategories=4A,27\nLevel=2\nScore=40\n"
                        "[Host pharm.example]\nPharming=1\nCategories=27\n"
                        "[Host low.example]\nLevel=1\nScore=20\nRealIP=192.0.2.1\n"
                        "[Host fail.example]\nStatus=-310\nScore=81\n"
                        "[Host ff.example]\nCategories=FF,00\nCount=9\nLevel=7\nScore=0\n";

// The stand-in's control file, one per process, beside the library.
std::string ControlName() { return "fuzz_scan_" + std::to_string(ZyPort::GetProcessId()) + ".ini"; }

struct Engine {
    CUrlFilterEngine engine;
    bool initialized = false;
    std::string lastSetting; // the setting bytes of the last reload
};

// One host serves both engines (its callbacks serve the host made last): the
// platform engine sees the platform slots, the direct engine a copy of the
// block without them.
struct Engines {
    Engines() : platform(host)
    {
        ZypeURLFilterConfig &m = host.Main();
        std::strcpy(m.szExclusionExtensions, "jpg,,gif");
        std::strcpy(m.szZyufeInitArg1, ControlName().c_str());
        AddFuzzPolicy(host);
        directParam = *host.Param();
        directParam.fnPavoPluginInitialize = nullptr;
        directParam.fnPavoPluginUninitialize = nullptr;
        directParam.QueryInterface = nullptr;
        directParam.ReleaseInterface = nullptr;
        directParam.CallFunc = nullptr;
        direct.initialized = direct.engine.Init(&directParam) == ZYPE_OK;
        viaPlatform.initialized = viaPlatform.engine.Init(host.Param()) == ZYPE_OK;
    }
    ~Engines()
    {
        for (Engine *e : {&direct, &viaPlatform})
            if (e->initialized)
                e->engine.Exit();
    }

    CEmbeddedHost host;
    CPlatformStandIn platform;
    ZypeHostParam directParam{};
    Engine direct;
    Engine viaPlatform;
};

Engines *g_engines = nullptr;

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_size != 0 ? (--m_size, *m_data++) : 0; }
    std::string Text(size_t length)
    {
        length = std::min(length, m_size);
        std::string text(reinterpret_cast<const char *>(m_data), length);
        m_data += length;
        m_size -= length;
        return text;
    }
    std::vector<uint8_t> Rest() { return {m_data, m_data + m_size}; }

private:
    const uint8_t *m_data;
    size_t m_size;
};

std::vector<std::string> Patterns(const std::string &text)
{
    std::vector<std::string> patterns;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        patterns.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return patterns;
}

void Apply(Engine &e, uint8_t a, uint8_t b, const std::string &white, const std::string &black)
{
    CEmbeddedHost &host = g_engines->host;
    ZypeURLFilterConfig &m = host.Main();
    m.dwEnableServerLookup = a & 1;
    m.dwMode = (a >> 1) & 1;
    m.dwEnableCategoryChk = (a >> 2) & 1;
    m.dwEnablePhishChk = (a >> 3) & 1;
    m.dwEnablePharm = (a >> 4) & 1;
    m.dwEnableCredibilityChk = (a >> 5) & 1;
    m.dwUseCredScore = (a >> 6) & 1;
    m.dwNotifyAll = (a >> 7) & 1;
    m.dwCategoryNonBlock = b & 1;
    m.dwPhishNonBlock = (b >> 1) & 1;
    m.dwPharmingNonBlock = (b >> 2) & 1;
    m.dwCredibilityNonBlock = (b >> 3) & 1;
    m.dwErrMode = (b >> 4) & 3;
    m.dwUserDefinedCredLevel = (b & 0x40) != 0 ? 16 : 6;
    m.dwCredScrThreshold = (b & 0x80) != 0 ? 50 : 30;
    host.SetWhitelist(Patterns(white));
    host.SetBlacklist(Patterns(black));
    e.engine.ReloadConfiguration();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The direct engine's library reads its ratings from the control file
    // beside it, read again at each call but the ratings.
    static std::string control;
    if (const char *folder = std::getenv("ZYPE_BIN_DIR")) {
        control = std::string(folder) + "/" + ControlName();
        std::ofstream(control) << kRatings;
    }
    g_engines = new Engines;
    std::atexit([] {
        delete g_engines;
        if (!control.empty())
            std::remove(control.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    Reader in(data, size);
    const uint8_t mode = in.Byte();
    const uint8_t a = in.Byte();
    const uint8_t b = in.Byte();
    const uint8_t c = in.Byte();
    const std::string white = in.Text(in.Byte());
    const std::string black = in.Text(in.Byte());
    const bool platformMode = (mode & 1) != 0;
    Engine &e = platformMode ? g_engines->viaPlatform : g_engines->direct;
    if (!e.initialized)
        return 0;
    FuzzLog::Switch((mode & 2) != 0);

    // Reloading costs two list buffers: only when the setting changed.
    std::string setting =
        std::string{static_cast<char>(a), static_cast<char>(b)} + white + '\0' + black;
    if (setting != e.lastSetting) {
        Apply(e, a, b, white, black);
        e.lastSetting = std::move(setting);
    }
    if (platformMode) {
        CPlatformStandIn &platform = g_engines->platform;
        const std::string rating = in.Text(std::min<size_t>(in.Byte(), 64));
        platform.SetRateResult(rating.data(), rating.size());
        platform.SetStatus(CPlatformStandIn::kCmdRate, (c & 1) != 0 ? 0x80000001u : 0);
        platform.SetScanResult(static_cast<uint8_t>(c), c >> 4);
        platform.ClearRecords();
    }

    static const uint32_t kTypes[] = {2, 2, 2, 4, 11, 12, 13, 14, 3};
    const uint32_t contentType = kTypes[in.Byte() % (sizeof kTypes / sizeof kTypes[0])];
    const uint32_t resource = in.Byte() % 8 == 0 ? 2 : 1;
    const bool nullBlock = in.Byte() % 16 == 0;
    // Content pieces are exactly the remaining bytes; a URL request is a whole
    // ZypeUrlRequest record made of them (zero-filled), with length claiming
    // only the bytes given.
    std::vector<uint8_t> block = in.Rest();
    const auto given = static_cast<uint32_t>(block.size());
    if (contentType == ZYPE_CONTENT_URL && !block.empty() && block.size() < sizeof(ZypeUrlRequest))
        block.resize(sizeof(ZypeUrlRequest), 0);
    ZypeScanInput input{contentType, resource, given, 0,
                        nullBlock || block.empty() ? nullptr : block.data()};
    if (nullBlock)
        input.length = 0;

    ZypeContextParam param{1, 0, static_cast<uint32_t>(c >> 6)};
    ZypxContext ctx = e.engine.CreateContext(&param);
    ZypeScanOutput out{0, nullptr};
    e.engine.Scan(ctx, &input, &out);
    e.engine.FreeOutput(&out);
    if (contentType >= 11 && contentType <= 14) {
        // A content piece is followed by the verdict on the content.
        ZypeScanInput verdict{4, resource, 0, 0, nullptr};
        e.engine.Scan(ctx, &verdict, &out);
        e.engine.FreeOutput(&out);
    }
    e.engine.FreeContext(ctx);
    FuzzLog::Trim();
    g_engines->host.ClearRecords(); // what the host recorded would only grow
    return 0;
}
