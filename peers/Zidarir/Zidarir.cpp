// The sixteen exports of the stand-in rating engine. No exception leaves them.
#include <type_traits>

#include "Engine.h"
#include "Zidarir.h"
#include "ZyPort/Compiler.h"

namespace {

// Calls the body before returning, which is why the lambdas below may capture parameters by
// reference. The body's own status passes through unchanged; an exception becomes kStatusInternal
// (-1), as it must not unwind into a caller that may not be C++.
template <typename Body>
int32_t Guarded(Body body)
{
    try {
        return body();
    } catch (...) {
        return Zidarir::kStatusInternal;
    }
}

} // namespace

extern "C" {

// The string passed on is the export's name without its prefix, the form in which
// Profile::statuses is keyed. It tells InitEngine which of its two exports was called, so it must
// follow the export's name.
ZY_EXPORT int32_t ZY_UF_initEng(const char *arg1, const char *arg2)
{
    return Guarded([&] { return Zidarir::InitEngine("initEng", arg1, arg2); });
}

ZY_EXPORT int32_t ZY_UF_uninitEng(void)
{
    return Guarded([&] { return Zidarir::UninitEngine("uninitEng"); });
}

// Like the other exports, this one checks no argument; pointers, null included, reach the Zidarir
// function as received.
ZY_EXPORT int32_t ZY_UF_importPatterns(const char *path)
{
    return Guarded([&] { return Zidarir::ImportPatterns(path); });
}

// Has its own engine function; it does not go through the export ZY_UF_rateURLEx.
ZY_EXPORT int32_t ZY_UF_rateURL(const char *url, ZY_UF_RATING_RESULT *result)
{
    return Guarded([&] { return Zidarir::RateUrl(url, result); });
}

ZY_EXPORT int32_t ZY_UF_initLog(int32_t zero, ZY_UF_LOG_CALLBACK callback,
                                ZY_UF_LOG_LEVEL_FILTER filter)
{
    return Guarded([&] { return Zidarir::InitLog(zero, callback, filter); });
}

ZY_EXPORT int32_t ZY_UF_enableLog(uint8_t enable)
{
    return Guarded([&] { return Zidarir::EnableLog(enable); });
}

ZY_EXPORT int32_t ZY_UF_purgeCache(void)
{
    return Guarded([&] { return Zidarir::PurgeCache(); });
}

ZY_EXPORT int32_t ZY_UF_setOption(uint32_t option, const void *value, uint32_t size)
{
    return Guarded([&] { return Zidarir::SetOption(option, value, size); });
}

ZY_EXPORT int32_t ZY_UF_getOption(uint32_t option, void *value, uint32_t *size)
{
    return Guarded([&] { return Zidarir::GetOption(option, value, size); });
}

// Shares GetVersion with the pattern version below; only the name passed tells the two requests
// apart.
ZY_EXPORT int32_t ZY_UF_getEngineVersion(char *buffer, uint32_t size)
{
    return Guarded([&] { return Zidarir::GetVersion("getEngineVersion", buffer, size); });
}

ZY_EXPORT int32_t ZY_UF_getPatternVersion(char *buffer, uint32_t size)
{
    return Guarded([&] { return Zidarir::GetVersion("getPatternVersion", buffer, size); });
}

// The last two parameters are ignored and therefore unnamed, but they must stay: the type check at
// the end of the file compares the full parameter list.
ZY_EXPORT int32_t ZY_UF_initEngEx(const char *arg1, const char *arg2, void *, void *)
{
    return Guarded([&] { return Zidarir::InitEngine("initEngEx", arg1, arg2); });
}

// Differs from ZY_UF_uninitEng only in the name handed to UninitEngine.
ZY_EXPORT int32_t ZY_UF_uninitEngEx(void)
{
    return Guarded([&] { return Zidarir::UninitEngine("uninitEngEx"); });
}

// All five arguments are forwarded in the order received, the leading number included, without
// being interpreted here.
ZY_EXPORT int32_t ZY_UF_rateURLEx(uint32_t one, const ZY_UF_URL_INFO *url, uint32_t port,
                                  const char *ip, ZY_UF_RATING_RESULT *result)
{
    return Guarded([&] { return Zidarir::RateUrlEx(one, url, port, ip, result); });
}

ZY_EXPORT int32_t ZY_UF_allocEnv(void)
{
    return Guarded([&] { return Zidarir::AllocEnv(); });
}

ZY_EXPORT int32_t ZY_UF_freeEnv(void)
{
    return Guarded([&] { return Zidarir::FreeEnv(); });
}

} // extern "C"

// The exports have exactly the types the engine binds them with.
static_assert(std::is_same_v<decltype(&ZY_UF_initEng), PFN_ZY_UF_initEng>);
// Each check compares the return type and every parameter type, so a changed signature stops the
// build here instead of corrupting a call made through the function pointer. Parameter names do
// not count.
static_assert(std::is_same_v<decltype(&ZY_UF_uninitEng), PFN_ZY_UF_uninitEng>);
static_assert(std::is_same_v<decltype(&ZY_UF_importPatterns), PFN_ZY_UF_importPatterns>);
static_assert(std::is_same_v<decltype(&ZY_UF_rateURL), PFN_ZY_UF_rateURL>);
static_assert(std::is_same_v<decltype(&ZY_UF_initLog), PFN_ZY_UF_initLog>);
static_assert(std::is_same_v<decltype(&ZY_UF_enableLog), PFN_ZY_UF_enableLog>);
static_assert(std::is_same_v<decltype(&ZY_UF_purgeCache), PFN_ZY_UF_purgeCache>);
static_assert(std::is_same_v<decltype(&ZY_UF_setOption), PFN_ZY_UF_setOption>);
static_assert(std::is_same_v<decltype(&ZY_UF_getOption), PFN_ZY_UF_getOption>);
static_assert(std::is_same_v<decltype(&ZY_UF_getEngineVersion), PFN_ZY_UF_getEngineVersion>);
static_assert(std::is_same_v<decltype(&ZY_UF_getPatternVersion), PFN_ZY_UF_getPatternVersion>);
// Holds only while both unused pointer parameters of ZY_UF_initEngEx are kept.
static_assert(std::is_same_v<decltype(&ZY_UF_initEngEx), PFN_ZY_UF_initEngEx>);
static_assert(std::is_same_v<decltype(&ZY_UF_uninitEngEx), PFN_ZY_UF_uninitEngEx>);
static_assert(std::is_same_v<decltype(&ZY_UF_rateURLEx), PFN_ZY_UF_rateURLEx>);
static_assert(std::is_same_v<decltype(&ZY_UF_allocEnv), PFN_ZY_UF_allocEnv>);
// A new export needs its own line here, as nothing else in this file compares its type with the
// pointer type.
static_assert(std::is_same_v<decltype(&ZY_UF_freeEnv), PFN_ZY_UF_freeEnv>);
