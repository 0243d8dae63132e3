// Arbitrary bytes as a scan request: the first bytes pick the content type,
// resource and length; the rest is the memblock. The engine must answer every
// request without reading outside it, and every record it makes is freed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "TestHost.h"
#include "engine/UrlFilterEngine.h"

namespace {

struct Engine {
    Engine()
    {
        std::strcpy(host.Main().szExclusionExtensions, "jpg,,gif");
        host.AddCategory("UD", "User defined");
        host.AddGroup("01", "Blocked", "UD,L3");
        host.AddGroupValue(3, "01");
        host.SetWhitelist({"*.good.example/*", "http://fe80::1/", "a*b*c"});
        host.SetBlacklist({"*", "http://%2A.bad.example*"});
        engine.Init(host.Param());
        ZypeContextParam param{1, 0, 0};
        ctx = engine.CreateContext(&param);
    }
    CTestHost host;
    CUrlFilterEngine engine;
    ZypxContext ctx = ZYPX_INVALID_CONTEXT;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Engine *engine = new Engine; // one engine for the whole run
    if (size < 3)
        return 0;
    static const uint32_t kTypes[] = {2, 2, 2, 4, 11, 12, 13, 14, 3};
    const uint32_t contentType = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const uint32_t resource = data[1] % 8 == 0 ? 2 : 1;
    const bool nullBlock = data[2] % 16 == 0;
    data += 3;
    size -= 3;
    // The memblock holds exactly the remaining bytes; length may claim fewer.
    std::vector<uint8_t> block(data, data + size);
    ZypeScanInput input{contentType, resource, static_cast<uint32_t>(block.size()), 0,
                        nullBlock || block.empty() ? nullptr : block.data()};
    if (nullBlock)
        input.length = 0;
    ZypeScanOutput out{0, nullptr};
    engine->engine.Scan(engine->ctx, &input, &out);
    engine->engine.FreeOutput(&out);
    return 0;
}
