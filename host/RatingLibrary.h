// The rating engine library ("Zidarir.dll") loaded on its own, with the calls
// that start it, rate, and stop it: for tests and benchmarks that drive it
// without the filter library.
#pragma once

#include <string>

#include "Zidarir.h"
#include "ZyPort/Types.h"

class RatingLibrary {
public:
    RatingLibrary() = default;
    ~RatingLibrary();
    RatingLibrary(const RatingLibrary &) = delete;
    RatingLibrary &operator=(const RatingLibrary &) = delete;

    // Loads the library from its full path and binds the calls below; false
    // with the reason in *error (may be null).
    bool Load(const std::string &path, std::string *error);
    // ZY_UF_initEngEx(control, "") and ZY_UF_allocEnv; the first failing status, or 1.
    int32_t Start(const std::string &control) const;
    // ZY_UF_freeEnv and ZY_UF_uninitEngEx; the first failing status, or 1.
    int32_t Stop() const;
    // ZY_UF_setOption and ZY_UF_purgeCache.
    int32_t SetOption(uint32_t option, const void *value, uint32_t size) const;
    int32_t Purge() const;
    // ZY_UF_rateURLEx(1, host and path, port 80, no address, result).
    int32_t Rate(const std::string &host, const std::string &path,
                 ZY_UF_RATING_RESULT &result) const;

private:
    ZyPort::ModuleHandle m_module = nullptr;
    PFN_ZY_UF_initEngEx m_init = nullptr;
    PFN_ZY_UF_allocEnv m_alloc = nullptr;
    PFN_ZY_UF_rateURLEx m_rate = nullptr;
    PFN_ZY_UF_freeEnv m_free = nullptr;
    PFN_ZY_UF_uninitEngEx m_uninit = nullptr;
    PFN_ZY_UF_setOption m_setOption = nullptr;
    PFN_ZY_UF_purgeCache m_purge = nullptr;
};
