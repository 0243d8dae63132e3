// Platform mode end to end: the engine rates URLs and scans HTTP content
// through the host's plug-in platform (the stand-in of host/), which answers
// with statuses, a rating record and a content verdict taken from the input.
// Every interface the engine takes must be given back and every content-scan
// handle ended once its contexts are freed.
//
// Input: 8 bytes of platform answers, up to 64 bytes of the rating record
// (a length byte first), then operations: 'u' URL scan, 'a'..'d' a content
// piece of kind 11..14, 'v' the content verdict, 'n' a new context, 'f' the
// oldest context freed; each followed by a length byte and its bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "EmbeddedHost.h"
#include "FuzzPolicy.h"
#include "PlatformStandIn.h"
#include "engine/UrlFilterEngine.h"

namespace {

struct Platform {
    Platform() : platform(host)
    {
        ZypeURLFilterConfig &m = host.Main();
        m.dwEnableServerLookup = 1;
        m.dwEnableCategoryChk = 1;
        m.dwEnablePhishChk = 1;
        m.dwEnableCredibilityChk = 1;
        m.dwUseCredScore = 1;
        m.dwCredScrThreshold = 40;
        m.dwUserDefinedCredLevel = 6;
        AddFuzzPolicy(host);
        host.SetBlacklist({"*.bad.example/*"});
        initialized = engine.Init(host.Param()) == ZYPE_OK;
    }
    CEmbeddedHost host;
    CPlatformStandIn platform;
    CUrlFilterEngine engine;
    bool initialized = false;
};

const uint32_t kStatuses[] = {0, 0, 0, 0x80000001u, 0xC0000001u, 1};

uint32_t Status(uint8_t byte) { return kStatuses[byte % (sizeof kStatuses / sizeof *kStatuses)]; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Platform *p = new Platform; // one engine for the whole run
    if (!p->initialized || size < 9)
        return 0;
    CPlatformStandIn &platform = p->platform;
    platform.SetStatus(CPlatformStandIn::kCmdRate, Status(data[0]));
    platform.SetStatus(CPlatformStandIn::kCmdInitScan, Status(data[1]));
    platform.SetStatus(CPlatformStandIn::kCmdAddContent, Status(data[2]));
    platform.SetStatus(CPlatformStandIn::kCmdScanContent, Status(data[3]));
    const bool uninitAnswers = Status(data[4]) == 0;
    platform.SetStatus(CPlatformStandIn::kCmdUninitScan, Status(data[4]));
    platform.SetStatus(CPlatformStandIn::kCmdPurge, Status(data[5]));
    platform.SetScanResult(data[6], data[7]);
    const size_t ratingSize = std::min<size_t>({data[8], size - 9, 64});
    platform.SetRateResult(data + 9, ratingSize);
    data += 9 + ratingSize;
    size -= 9 + ratingSize;

    const uint32_t openBefore = platform.OpenHandles();
    std::deque<ZypxContext> contexts;
    ZypeContextParam param{7, 0, 4};
    contexts.push_back(p->engine.CreateContext(&param));
    while (size >= 2) {
        const char op = static_cast<char>(data[0]);
        const size_t length = std::min<size_t>(data[1], size - 2);
        std::vector<uint8_t> bytes(data + 2, data + 2 + length);
        data += 2 + length;
        size -= 2 + length;
        if (op == 'n') {
            param.subType = bytes.empty() ? 4 : bytes[0] % 8;
            contexts.push_back(p->engine.CreateContext(&param));
            continue;
        }
        if (op == 'f') {
            if (!contexts.empty()) {
                p->engine.FreeContext(contexts.front());
                contexts.pop_front();
            }
            continue;
        }
        if (op == 'p') {
            ZypeActionParam action{ZYPE_ACTION_PURGE_CACHE};
            p->engine.Action(&action);
            continue;
        }
        if (contexts.empty())
            continue;
        ZypeScanOutput out{0, nullptr};
        if (op == 'u') {
            ZypeUrlRequest request{};
            if (!bytes.empty())
                std::memcpy(request.szUrl, bytes.data(),
                            std::min(bytes.size(), sizeof request.szUrl - 1));
            ZypeScanInput input{ZYPE_CONTENT_URL, 1, sizeof request, 0, &request};
            p->engine.Scan(contexts.back(), &input, &out);
        } else {
            const uint32_t type = op == 'v' ? 4 : static_cast<uint32_t>(11 + (op - 'a') % 4);
            if (op != 'v' && (op < 'a' || op > 'd'))
                continue;
            ZypeScanInput input{type, 1, static_cast<uint32_t>(bytes.size()), 0,
                                bytes.empty() ? nullptr : bytes.data()};
            p->engine.Scan(contexts.back(), &input, &out);
        }
        p->engine.FreeOutput(&out);
    }
    for (ZypxContext ctx : contexts)
        p->engine.FreeContext(ctx);
    // Misuse of the platform, or a content scan left open that it would have ended.
    if (!platform.Faults().empty() || (uninitAnswers && platform.OpenHandles() > openBefore))
        __builtin_trap();
    platform.ClearRecords();
    p->host.ClearRecords();
    return 0;
}
