// A rating library that lacks one of the sixteen functions (ZY_UF_freeEnv):
// loading it must leave the binding incomplete. Every function succeeds.
#include <cstdint>

#include "ZyPort/Compiler.h"

extern "C" {
ZY_EXPORT int32_t ZY_UF_initEng() { return 1; }
ZY_EXPORT int32_t ZY_UF_uninitEng() { return 1; }
ZY_EXPORT int32_t ZY_UF_importPatterns() { return 1; }
ZY_EXPORT int32_t ZY_UF_rateURL() { return 1; }
ZY_EXPORT int32_t ZY_UF_initLog() { return 1; }
ZY_EXPORT int32_t ZY_UF_enableLog() { return 1; }
ZY_EXPORT int32_t ZY_UF_purgeCache() { return 1; }
ZY_EXPORT int32_t ZY_UF_setOption() { return 1; }
ZY_EXPORT int32_t ZY_UF_getOption() { return 1; }
ZY_EXPORT int32_t ZY_UF_getEngineVersion() { return 1; }
ZY_EXPORT int32_t ZY_UF_getPatternVersion() { return 1; }
ZY_EXPORT int32_t ZY_UF_initEngEx() { return 1; }
ZY_EXPORT int32_t ZY_UF_uninitEngEx() { return 1; }
ZY_EXPORT int32_t ZY_UF_rateURLEx() { return 1; }
ZY_EXPORT int32_t ZY_UF_allocEnv() { return 1; }
}
