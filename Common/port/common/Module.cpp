// Dynamic loading: the argument rules and the record of the own module, the
// same on both backends.
#include "ZyPort/Module.h"

#include <atomic>

#include "common/Backend.h"
#include "common/Internal.h"

namespace ZyPort {

namespace {

using Internal::SetError;

// Recorded by the library entry point (ModuleEntry.cpp).
std::atomic<ModuleHandle> g_ownModule{nullptr};

} // namespace

ModuleHandle LoadLibraryFile(const char *path, uint32_t *error)
{
    // A null path would hand out the program itself.
    if (!Internal::CheckText(path, error))
        return nullptr;
    uint32_t code = kErrSuccess;
    ModuleHandle module = Backend::LoadModule(path, code);
    SetError(error, code);
    return module;
}

void *GetProcAddr(ModuleHandle module, const char *name, uint32_t *error)
{
    if (!Internal::CheckHandle(module, error))
        return nullptr;
    if (name == nullptr) {
        SetError(error, kErrBadArguments);
        return nullptr;
    }
    uint32_t code = kErrSuccess;
    void *address = Backend::FindProcAddress(module, name, code);
    SetError(error, code);
    return address;
}

bool FreeLibraryHandle(ModuleHandle module, uint32_t *error)
{
    if (!Internal::CheckHandle(module, error))
        return false;
    uint32_t code = kErrSuccess;
    const bool freed = Backend::UnloadModule(module, code);
    SetError(error, code);
    return freed;
}

ModuleHandle GetOwnModule()
{
    ModuleHandle own = g_ownModule.load();
    return own != nullptr ? own : Backend::DefaultOwnModule();
}

void SetOwnModule(ModuleHandle module) { g_ownModule.store(module); }

std::string GetShortPath(const std::string &path, uint32_t *error)
{
    if (path.empty()) {
        SetError(error, kErrBadArguments);
        return std::string();
    }
    uint32_t code = kErrSuccess;
    std::string shortPath = Backend::ShortPath(path, code);
    SetError(error, code);
    return shortPath;
}

} // namespace ZyPort
