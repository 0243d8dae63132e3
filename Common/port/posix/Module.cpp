// Dynamic loading (dlopen) and the file of the library's own module.
#include "ZyPort/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ErrnoMap.h"
#include "common/Backend.h"
#include "common/Internal.h"

namespace ZyPort {

namespace {

using Internal::SetError;

// Absolute, symlink-free form of a path; empty when it cannot be resolved.
std::string RealPath(const char *path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path, nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string ProgramPath() { return RealPath("/proc/self/exe"); }

// The loader's message for the last failed load of this thread.
thread_local std::string t_loadError;

} // namespace

// The own module is identified by an address inside it (see ModuleEntry.cpp).

ModuleHandle Backend::LoadModule(const char *path, uint32_t &code)
{
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char *text = dlerror();
        t_loadError = text != nullptr ? text : "cannot load the library";
    }
    code = module != nullptr ? kErrSuccess : kErrModNotFound;
    return module;
}

std::string SystemErrorText(uint32_t error)
{
    if (error == kErrModNotFound && !t_loadError.empty())
        return t_loadError;
    // The layer reports Windows codes; their text is the system's own for
    // the errno value each one stands for.
    const int number = Posix::ErrorToErrno(error);
    if (number != 0)
        return std::strerror(number);
    switch (error) {
    case kErrSuccess:
        return "no error";
    case kErrProcNotFound:
        return "an export is missing";
    default:
        return "system error " + std::to_string(error);
    }
}

void *Backend::FindProcAddress(ModuleHandle module, const char *name, uint32_t &code)
{
    dlerror();
    void *address = dlsym(module, name);
    code = address != nullptr ? kErrSuccess : kErrProcNotFound;
    return address;
}

bool Backend::UnloadModule(ModuleHandle module, uint32_t &code)
{
    const bool freed = dlclose(module) == 0;
    code = freed ? kErrSuccess : kErrInvalidHandle;
    return freed;
}

ModuleHandle Backend::DefaultOwnModule()
{
    // Never recorded (a program linking the layer statically): any address of ours.
    return reinterpret_cast<ModuleHandle>(&GetOwnModule);
}

std::string GetModuleFilePath(ModuleHandle module, uint32_t *error)
{
    std::string path;
    if (module == nullptr) {
        path = ProgramPath();
    } else {
        Dl_info info{};
        link_map *map = nullptr;
        if (dladdr1(module, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0 ||
            map == nullptr) {
            SetError(error, kErrInvalidHandle);
            return std::string();
        }
        // The program's own entry has no name of its own.
        const bool isProgram =
            map->l_prev == nullptr || map->l_name == nullptr || map->l_name[0] == '\0';
        path = isProgram ? ProgramPath() : RealPath(map->l_name);
    }
    SetError(error, path.empty() ? kErrFileNotFound : kErrSuccess);
    return path;
}

std::string Backend::ShortPath(const std::string &path, uint32_t &code)
{
    code = kErrSuccess;
    return path;
}

std::string SplitDriveAndFolder(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string SharedLibraryFileName(const char *base)
{
    return std::string("lib") + (base != nullptr ? base : "") + ".so";
}

char PathSeparator() { return '/'; }

namespace {

// The shell's rule: the part after the last separator that is followed by more
// text. Both separators count, so that Windows-style paths ('.\x.cpp') work too.
template <typename Char>
const Char *FindLastComponent(const Char *path)
{
    if (path == nullptr) {
        return nullptr;
    }
    const auto isSeparator = [](Char c) { return c == Char('/') || c == Char('\\'); };
    const Char *last = path;
    for (const Char *p = path; *p != Char(0); ++p) {
        if (isSeparator(*p) && p[1] != Char(0) && !isSeparator(p[1])) {
            last = p + 1;
        }
    }
    return last;
}

} // namespace

const char *FindFileName(const char *path) { return FindLastComponent(path); }

const char16_t *FindFileNameW(const char16_t *path) { return FindLastComponent(path); }

} // namespace ZyPort
