// Run-time loading of libraries and binding of their entry points.
#include "ZyCommon/Library.h"

#include "ZyPort/Module.h"
#include "ZyPort/Sync.h"
#include "ZyPort/Types.h"

namespace ZyCommon::Library {

namespace {

// At most ten further attempts after the first, with 10 ms before each, so Load spends about 100
// ms waiting in the worst case.
constexpr int kLoadRetries = 10;
constexpr uint32_t kLoadRetryDelayMs = 10;

using ZyPort::SetError;

} // namespace

// Frees the module directly, without the OnLoadStateChanged call that Wrapper::Unload makes.
// Addresses obtained through Bind must not be used once the object is gone.
Base::~Base()
{
    if (m_hModule != nullptr) {
        ZyPort::FreeLibraryHandle(m_hModule, nullptr);
    }
}

// An object holds one module at a time: a second Load is refused until Unload has run, and the
// module already held stays in place.
bool Base::Load(const char *fileName, bool retry, uint32_t *error)
{
    if (fileName == nullptr) {
        SetError(error, ZyPort::kErrBadArguments);
        return false;
    }
    if (m_hModule != nullptr) {
        SetError(error, kErrAlreadyLoaded);
        return false;
    }
    uint32_t loadError = ZyPort::kErrSuccess;
    ZyPort::ModuleHandle module = ZyPort::LoadLibraryFile(fileName, &loadError);
    // Only a failed library initialization is tried again; with any other error, such as a missing
    // file, the loop ends at once.
    for (int attempt = 0; module == nullptr && retry && loadError == ZyPort::kErrDllInitFailed &&
                          attempt < kLoadRetries;
         ++attempt) {
        ZyPort::SleepMs(kLoadRetryDelayMs);
        module = ZyPort::LoadLibraryFile(fileName, &loadError);
    }
    if (module == nullptr) {
        // Makes sure that a failed load is never reported with the success code.
        SetError(error, loadError != ZyPort::kErrSuccess ? loadError : ZyPort::kErrModNotFound);
        return false;
    }
    m_hModule = module;
    SetError(error, ZyPort::kErrSuccess);
    return true;
}

bool Base::Unload(uint32_t *error)
{
    if (m_hModule == nullptr) {
        SetError(error, ZyPort::kErrInvalidHandle);
        return false;
    }
    ZyPort::ModuleHandle module = m_hModule;
    // Cleared before the module is freed, so the object counts as unloaded even if freeing fails,
    // and Load can be called again.
    m_hModule = nullptr;
    return ZyPort::FreeLibraryHandle(module, error);
}

// Once the arguments are accepted, *address is set to null first, so a failed Bind leaves null
// there and not an older address.
bool Base::Bind(void **address, const char *name, uint32_t *error) const
{
    if (address == nullptr || name == nullptr) {
        SetError(error, ZyPort::kErrBadArguments);
        return false;
    }
    *address = nullptr;
    if (m_hModule == nullptr) {
        SetError(error, ZyPort::kErrInvalidHandle);
        return false;
    }
    uint32_t bindError = ZyPort::kErrSuccess;
    *address = ZyPort::GetProcAddr(m_hModule, name, &bindError);
    if (*address == nullptr) {
        SetError(error, bindError != ZyPort::kErrSuccess ? bindError : ZyPort::kErrProcNotFound);
        return false;
    }
    SetError(error, ZyPort::kErrSuccess);
    return true;
}

// True only when the module was loaded and the hook also succeeded. If the hook fails, the module
// stays loaded, and Unload is needed before another Load.
bool Wrapper::Load(const char *fileName, bool retry, uint32_t *error)
{
    if (!Base::Load(fileName, retry, error)) {
        return false;
    }
    m_bBound = OnLoadStateChanged(true, error);
    return m_bBound;
}

bool Wrapper::Unload(uint32_t *error)
{
    const bool unloaded = Base::Unload(error);
    m_bBound = false;
    uint32_t clearError = ZyPort::kErrSuccess;
    // Runs after the module has been freed, so the hook must not call into the library. It runs
    // even when nothing was loaded, and its error goes to a local variable so that the caller sees
    // the one from Base::Unload.
    OnLoadStateChanged(false, &clearError);
    return unloaded;
}

} // namespace ZyCommon::Library
