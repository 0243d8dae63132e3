/*
 * Keeps a library handle together with the duty to free it. Loading first releases the held
 * library and then passes the outcome to OnModuleLoaded, where a derived class binds or drops what
 * it takes from the library.
 */
#include "direct/DynLib.h"

#include "ZyPort/Module.h"

Module::~Module() { ReleaseModule(); }

bool Module::ReleaseModule()
{
    if (m_dwOwned != 0) {
        uint32_t error = 0;
        if (!ZyPort::FreeLibraryHandle(m_hModule, &error))
            return false;
        m_dwOwned = 0;
    }
    m_hModule = nullptr;
    return true;
}

DynLib::~DynLib()
{
    // Runs DynLib's own OnModuleLoaded: a derived part is already gone.
    UnloadModule();
}

bool DynLib::LoadModule(const char *path)
{
    // When this release fails, the old library stays held and OnModuleLoaded is not called, so
    // entries bound to it remain usable.
    if (m_hModule != nullptr && !ReleaseModule())
        return false;
    m_dwLastLoadError = 0;
    ZyPort::ModuleHandle handle =
        path != nullptr ? ZyPort::LoadLibraryFile(path, &m_dwLastLoadError) : nullptr;
    if (path == nullptr)
        m_dwLastLoadError = ZyPort::kErrBadArguments;
    const bool loaded = handle != nullptr;
    if (loaded) {
        m_hModule = handle;
        m_dwOwned = 1;
    }
    // Also told about a failed load: the old library is gone by now, and entries bound to it must
    // be dropped.
    OnModuleLoaded(loaded);
    return loaded;
}

bool DynLib::UnloadModule()
{
    if (!ReleaseModule())
        return false;
    OnModuleLoaded(false);
    return true;
}

void DynLib::OnModuleLoaded(bool) {}
