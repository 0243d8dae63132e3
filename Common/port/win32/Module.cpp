// Dynamic loading and the file of the library's own module.
#include "ZyPort/Module.h"

#include <windows.h>

#include <shlwapi.h>

#include <vector>

#include "ZyPort/Text.h"
#include "common/Backend.h"
#include "common/Internal.h"

namespace ZyPort {

namespace {

using Internal::SetError;

// The longest path the UTF-16 calls handle.
constexpr DWORD kMaxWidePath = 32768;

std::string WideToCodePage(const wchar_t *text, size_t length)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t");
    return Utf16ToMultiByte(std::u16string_view(reinterpret_cast<const char16_t *>(text), length));
}

// Whether the text has characters that the system code page cannot hold.
bool IsLossyInCodePage(const wchar_t *text, size_t length)
{
    BOOL usedDefault = FALSE;
    const int converted = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0,
                                              nullptr, &usedDefault);
    return converted <= 0 || usedDefault;
}

// The file name in the system code page. When the long name does not fit the
// code page, its short form (which exists on disk) stands in for it, so that the
// path still names the file.
std::string ModuleNameInCodePage(const wchar_t *longName, size_t length)
{
    if (IsLossyInCodePage(longName, length)) {
        std::vector<wchar_t> shortName(kMaxWidePath);
        const DWORD shortLength =
            GetShortPathNameW(longName, shortName.data(), static_cast<DWORD>(shortName.size()));
        if (shortLength > 0 && shortLength < shortName.size() &&
            !IsLossyInCodePage(shortName.data(), shortLength)) {
            return WideToCodePage(shortName.data(), shortLength);
        }
    }
    return WideToCodePage(longName, length);
}

} // namespace

ModuleHandle Backend::LoadModule(const char *path, uint32_t &code)
{
    HMODULE module = LoadLibraryA(path);
    code = module != nullptr ? kErrSuccess : GetLastError();
    return module;
}

std::string SystemErrorText(uint32_t error)
{
    char *buffer = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char *>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length)
                                                       : "system error " + std::to_string(error);
    if (buffer != nullptr)
        LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

void *Backend::FindProcAddress(ModuleHandle module, const char *name, uint32_t &code)
{
    FARPROC address = GetProcAddress(static_cast<HMODULE>(module), name);
    code = address != nullptr ? kErrSuccess : GetLastError();
    return reinterpret_cast<void *>(address);
}

bool Backend::UnloadModule(ModuleHandle module, uint32_t &code)
{
    const bool freed = FreeLibrary(static_cast<HMODULE>(module)) != FALSE;
    code = freed ? kErrSuccess : GetLastError();
    return freed;
}

ModuleHandle Backend::DefaultOwnModule() { return GetModuleHandleA(nullptr); }

std::string GetModuleFilePath(ModuleHandle module, uint32_t *error)
{
    // A buffer that the name fills completely may have cut it: grow and retry.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(module), buffer.data(), size);
        if (length == 0) {
            SetError(error, GetLastError());
            return std::string();
        }
        if (length < size) {
            SetError(error, kErrSuccess);
            return ModuleNameInCodePage(buffer.data(), length);
        }
        if (size >= kMaxWidePath) {
            SetError(error, ERROR_INSUFFICIENT_BUFFER);
            return std::string();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string Backend::ShortPath(const std::string &path, uint32_t &code)
{
    std::u16string wide = MultiByteToUtf16(path);
    const auto *widePath = reinterpret_cast<const wchar_t *>(wide.c_str());
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetShortPathNameW(widePath, buffer.data(), size);
        if (length == 0) {
            code = GetLastError();
            return std::string();
        }
        if (length < size) {
            code = kErrSuccess;
            return WideToCodePage(buffer.data(), length);
        }
        // Too small: length is the size needed, with the terminator.
        if (length > kMaxWidePath) {
            code = ERROR_INSUFFICIENT_BUFFER;
            return std::string();
        }
        buffer.resize(length);
    }
}

std::string SplitDriveAndFolder(const std::string &path)
{
    // As _splitpath: the drive ("C:") and the folder up to its last separator.
    const size_t separator = path.find_last_of("\\/");
    if (separator != std::string::npos) {
        return path.substr(0, separator + 1);
    }
    if (path.size() >= 2 && path[1] == ':') {
        return path.substr(0, 2);
    }
    return std::string();
}

std::string SharedLibraryFileName(const char *base)
{
    return std::string(base != nullptr ? base : "") + ".dll";
}

char PathSeparator() { return '\\'; }

const char *FindFileName(const char *path)
{
    return path != nullptr ? PathFindFileNameA(path) : nullptr;
}

const char16_t *FindFileNameW(const char16_t *path)
{
    if (path == nullptr) {
        return nullptr;
    }
    const auto *wide = reinterpret_cast<const wchar_t *>(path);
    return reinterpret_cast<const char16_t *>(PathFindFileNameW(wide));
}

} // namespace ZyPort
