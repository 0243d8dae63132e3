#include "ZyPort/File.h"

#include <windows.h>

#include "ZyPort/Types.h"
#include "common/Internal.h"

namespace ZyPort {

std::FILE *OpenPrivateAppend(const char *path, uint32_t *error)
{
    const DWORD attributes = path != nullptr ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (path == nullptr || *path == '\0' ||
        (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)) {
        Internal::SetError(error, kErrAccessDenied);
        return nullptr;
    }
    std::FILE *file = std::fopen(path, "ab");
    Internal::SetError(error, file != nullptr ? kErrSuccess : kErrAccessDenied);
    return file;
}

} // namespace ZyPort
