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
    return Internal::ReportCode(error,
                                [&](uint32_t &code) { return Backend::LoadModule(path, code); });
}

void *GetProcAddr(ModuleHandle module, const char *name, uint32_t *error)
{
    if (!Internal::CheckHandle(module, error))
        return nullptr;
    if (name == nullptr) {
        SetError(error, kErrBadArguments);
        return nullptr;
    }
    return Internal::ReportCode(
        error, [&](uint32_t &code) { return Backend::FindProcAddress(module, name, code); });
}

bool FreeLibraryHandle(ModuleHandle module, uint32_t *error)
{
    if (!Internal::CheckHandle(module, error))
        return false;
    return Internal::ReportCode(
        error, [&](uint32_t &code) { return Backend::UnloadModule(module, code); });
}

ModuleHandle GetOwnModule()
{
    ModuleHandle own = g_ownModule.load();
    return own != nullptr ? own : Backend::DefaultOwnModule();
}

void SetOwnModule(ModuleHandle module) { g_ownModule.store(module); }

namespace {
std::atomic<bool> g_processEnding{false};
} // namespace

bool IsProcessEnding() { return g_processEnding.load(std::memory_order_relaxed); }

void SetProcessEnding() { g_processEnding.store(true, std::memory_order_relaxed); }

std::string GetShortPath(const std::string &path, uint32_t *error)
{
    if (path.empty()) {
        SetError(error, kErrBadArguments);
        return std::string();
    }
    return Internal::ReportCode(error,
                                [&](uint32_t &code) { return Backend::ShortPath(path, code); });
}

} // namespace ZyPort
