/*
 * Binds the rating library's functions by name: each reported load or unload rewrites the whole
 * pointer table, and IsComplete tells whether every function was found.
 */
#include "direct/ZyufeLib.h"

#include "ZyPort/Module.h"

// A name's position is its slot in m_pfnTable, so reordering the names moves the pointers too.
const char *const ZyufeLib::kFunctionNames[kFunctionCount] = {
    "ZY_UF_initEng",     "ZY_UF_uninitEng",        "ZY_UF_importPatterns",    "ZY_UF_rateURL",
    "ZY_UF_initLog",     "ZY_UF_enableLog",        "ZY_UF_purgeCache",        "ZY_UF_setOption",
    "ZY_UF_getOption",   "ZY_UF_getEngineVersion", "ZY_UF_getPatternVersion", "ZY_UF_initEngEx",
    "ZY_UF_uninitEngEx", "ZY_UF_rateURLEx",        "ZY_UF_allocEnv",          "ZY_UF_freeEnv",
};

ZyufeLib::ZyufeLib() = default;

ZyufeLib::~ZyufeLib() { m_pfnTable.fill(nullptr); }

bool ZyufeLib::IsComplete() const
{
    for (GenericFn fn : m_pfnTable) {
        if (fn == nullptr)
            return false;
    }
    return true;
}

void ZyufeLib::OnModuleLoaded(bool loaded)
{
    for (size_t i = 0; i < kFunctionCount; ++i) {
        GenericFn fn = nullptr;
        // Without a loaded library every slot is set to null, so no pointer into a freed library
        // remains and IsComplete turns false.
        if (loaded) {
            uint32_t error = 0;
            fn = reinterpret_cast<GenericFn>(
                ZyPort::GetProcAddr(m_hModule, kFunctionNames[i], &error));
        }
        m_pfnTable[i] = fn;
    }
}
