#include "ZyPort/File.h"

#include <windows.h>

#include "ZyPort/Types.h"

namespace ZyPort {

std::FILE *OpenPrivateAppend(const char *path, uint32_t *error)
{
    const DWORD attributes = path != nullptr ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (path == nullptr || *path == '\0' ||
        (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)) {
        if (error != nullptr)
            *error = kErrAccessDenied;
        return nullptr;
    }
    std::FILE *file = std::fopen(path, "ab");
    if (error != nullptr)
        *error = file != nullptr ? kErrSuccess : kErrAccessDenied;
    return file;
}

bool EnsurePrivateFolder(const char *path, uint32_t *error)
{
    bool ok = path != nullptr && *path != '\0' &&
              (CreateDirectoryA(path, nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS);
    if (ok) {
        const DWORD attributes = GetFileAttributesA(path);
        ok = attributes != INVALID_FILE_ATTRIBUTES &&
             (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
             (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    }
    if (error != nullptr)
        *error = ok ? kErrSuccess : kErrAccessDenied;
    return ok;
}

uint32_t CurrentUserId() { return 0; }

} // namespace ZyPort
