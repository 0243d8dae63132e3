// Binding of the rating engine library: its sixteen functions resolved by name.
#pragma once

#include <array>
#include <cstddef>

#include "Zidarir.h"
#include "direct/DynLib.h"

class ZyufeLib : public DynLib {
public:
    // Positions in the binding table, in the library's own order.
    enum Function : size_t {
        kInitEng,
        kUninitEng,
        kImportPatterns,
        kRateURL,
        kInitLog,
        kEnableLog,
        kPurgeCache,
        kSetOption,
        kGetOption,
        kGetEngineVersion,
        kGetPatternVersion,
        kInitEngEx,
        kUninitEngEx,
        kRateURLEx,
        kAllocEnv,
        kFreeEnv,
        kFunctionCount
    };

    // Export names, indexed by Function.
    static const char *const kFunctionNames[kFunctionCount];

    ZyufeLib();
    ~ZyufeLib() override;

    // True only when every one of the sixteen entries was found.
    bool IsComplete() const;

    PFN_ZY_UF_initEngEx InitEngEx() const { return Get<PFN_ZY_UF_initEngEx>(kInitEngEx); }
    PFN_ZY_UF_uninitEngEx UninitEngEx() const { return Get<PFN_ZY_UF_uninitEngEx>(kUninitEngEx); }
    PFN_ZY_UF_initLog InitLog() const { return Get<PFN_ZY_UF_initLog>(kInitLog); }
    PFN_ZY_UF_enableLog EnableLog() const { return Get<PFN_ZY_UF_enableLog>(kEnableLog); }
    PFN_ZY_UF_setOption SetOption() const { return Get<PFN_ZY_UF_setOption>(kSetOption); }
    PFN_ZY_UF_allocEnv AllocEnv() const { return Get<PFN_ZY_UF_allocEnv>(kAllocEnv); }
    PFN_ZY_UF_freeEnv FreeEnv() const { return Get<PFN_ZY_UF_freeEnv>(kFreeEnv); }
    PFN_ZY_UF_rateURLEx RateURLEx() const { return Get<PFN_ZY_UF_rateURLEx>(kRateURLEx); }
    PFN_ZY_UF_purgeCache PurgeCache() const { return Get<PFN_ZY_UF_purgeCache>(kPurgeCache); }

protected:
    void OnModuleLoaded(bool loaded) override;

private:
    // The one function type that converts to and from every other.
    using GenericFn = void (*)();

    template <typename Fn>
    Fn Get(Function f) const
    {
        return reinterpret_cast<Fn>(m_pfnTable[f]);
    }

    std::array<GenericFn, kFunctionCount> m_pfnTable{};
};
