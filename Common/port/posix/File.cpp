#include "ZyPort/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ZyPort/Types.h"

namespace ZyPort {

std::FILE *OpenPrivateAppend(const char *path, uint32_t *error)
{
    auto fail = [error](int fd) -> std::FILE * {
        if (fd >= 0)
            close(fd);
        if (error != nullptr)
            *error = kErrAccessDenied;
        return nullptr;
    };
    if (path == nullptr || *path == '\0')
        return fail(-1);
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(-1);
    struct stat info {};
    // An existing file of another owner cannot be narrowed and is not used.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fchmod(fd, 0600) != 0)
        return fail(fd);
    std::FILE *file = fdopen(fd, "ab");
    if (file == nullptr)
        return fail(fd);
    if (error != nullptr)
        *error = kErrSuccess;
    return file;
}

} // namespace ZyPort
