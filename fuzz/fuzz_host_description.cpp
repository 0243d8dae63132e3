// Arbitrary text as a host configuration description (host/README.md). The
// parser must accept or refuse it with a "line N: what" message and never
// read outside it; an accepted description is delivered to the engine's
// configuration, which must load it and answer its lookups.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "EmbeddedHost.h"
#include "HostDescription.h"
#include "config/UrlFilterConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    CHostConfiguration parsed;
    std::string error;
    if (!ParseHostDescription(text, parsed, &error)) {
        if (error.rfind("line ", 0) != 0)
            __builtin_trap(); // every refusal names its line
        return 0;
    }
    static CEmbeddedHost host;
    host.SetConfiguration(parsed);
    CUrlFilterConfig config;
    config.m_pFunc = host.Param();
    if (config.Load() != ZYPE_OK)
        return 0;
    CUrlCategory category;
    CUrlCategoryGroup group;
    for (const CHostCategory &entry : parsed.m_vecCategories) {
        config.FindCategory(entry.m_strCode, category);
        config.FindCategoryGroup(entry.m_strCode, group);
    }
    for (const CHostGroup &entry : parsed.m_vecGroups)
        config.GetGroupValue(entry.m_strId);
    config.IsExcludedExtension("jpg");
    return 0;
}
