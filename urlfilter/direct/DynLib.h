// A module handle that may own its library, and a run-time loaded library that
// tells its derived class when it was loaded or unloaded.
#pragma once

#include <cstdint>

#include "ZyPort/Types.h"

// Holds a module handle; frees the library only when it was loaded by us.
class Module {
public:
    Module() = default;
    virtual ~Module();
    Module(const Module &) = delete;
    Module &operator=(const Module &) = delete;

    // Frees an owned library (false, nothing changed, when that fails) and
    // forgets the handle.
    bool ReleaseModule();

    ZyPort::ModuleHandle GetHandle() const { return m_hModule; }
    bool IsOwned() const { return m_dwOwned != 0; }

protected:
    ZyPort::ModuleHandle m_hModule = nullptr;
    uint32_t m_dwOwned = 0; // 1 when m_hModule came from loading and must be freed
};

class DynLib : public Module {
public:
    DynLib() = default;
    ~DynLib() override;

    // Loads the library at the full path, replacing a held one. Tells
    // OnModuleLoaded the outcome and returns it.
    bool LoadModule(const char *path);
    // Releases the library; after a successful release tells OnModuleLoaded(false).
    bool UnloadModule();

    // The last system error of a failed load (0 when none).
    uint32_t GetLastLoadError() const { return m_dwLastLoadError; }

protected:
    virtual void OnModuleLoaded(bool loaded);

private:
    uint32_t m_dwLastLoadError = 0;
};
