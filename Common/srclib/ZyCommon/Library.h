// Loading a library at run time and binding its entry points by name.
//
// Errors: 160 bad arguments, 5010 already loaded, 6 not loaded, otherwise the
// system error of the failed load or lookup.
#pragma once

#include <cstdint>

#include "ZyPort/Types.h"

namespace ZyCommon::Library {

enum : uint32_t {
    kErrAlreadyLoaded = 5010,
};

class Base {
public:
    Base() = default;
    virtual ~Base();
    Base(const Base &) = delete;
    Base &operator=(const Base &) = delete;

    // Loads the file. With retry set, a library whose own start-up fails (1114)
    // is tried up to ten more times, 10 ms apart; otherwise a failure is final.
    bool Load(const char *fileName, bool retry, uint32_t *error);
    bool Unload(uint32_t *error);
    // Address of the entry point called name.
    bool Bind(void **address, const char *name, uint32_t *error) const;
    template <typename Function>
    bool BindFunction(Function &function, const char *name, uint32_t *error) const
    {
        void *address = nullptr;
        const bool bound = Bind(&address, name, error);
        function = bound ? reinterpret_cast<Function>(address) : nullptr;
        return bound;
    }

    bool IsLoaded() const { return m_hModule != nullptr; }
    ZyPort::ModuleHandle GetHandle() const { return m_hModule; }

private:
    ZyPort::ModuleHandle m_hModule = nullptr;
};

// A library with entry points: after every load and unload OnLoadStateChanged
// binds or clears them; a failed binding makes the load fail (the module stays
// loaded until Unload).
class Wrapper : public Base {
public:
    Wrapper() = default;
    ~Wrapper() override = default;

    bool Load(const char *fileName, bool retry, uint32_t *error);
    bool Unload(uint32_t *error);

    bool IsBound() const { return m_bBound; }

protected:
    virtual bool OnLoadStateChanged(bool loaded, uint32_t *error) = 0;

private:
    bool m_bBound = false;
};

} // namespace ZyCommon::Library
