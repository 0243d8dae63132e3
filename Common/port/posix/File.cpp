#include "ZyPort/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ZyPort/Types.h"
#include "common/Internal.h"

namespace ZyPort {

std::FILE *OpenPrivateAppend(const char *path, uint32_t *error)
{
    auto fail = [error](int fd) -> std::FILE * {
        if (fd >= 0)
            close(fd);
        Internal::SetError(error, kErrAccessDenied);
        return nullptr;
    };
    if (path == nullptr || *path == '\0')
        return fail(-1);
    // Without waiting: a FIFO that no one reads would block the opening writer.
    const int fd =
        open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return fail(-1);
    struct stat info {};
    // An existing file of another owner is not used (root could narrow it, but its
    // owner could widen it again and read along).
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        fchmod(fd, 0600) != 0)
        return fail(fd);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(fd);
    std::FILE *file = fdopen(fd, "ab");
    if (file == nullptr)
        return fail(fd);
    Internal::SetError(error, kErrSuccess);
    return file;
}

bool EnsurePrivateFolder(const char *path, uint32_t *error)
{
    const auto done = [error](bool ok) {
        if (error != nullptr)
            *error = ok ? kErrSuccess : kErrAccessDenied;
        return ok;
    };
    if (path == nullptr || *path == '\0')
        return done(false);
    // Without a trailing separator, which would make lstat follow a link.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // mkdir never follows a link at the path; an existing entry is examined as it is.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return done(false);
    // Opened without following a link, so that the folder examined and the one
    // narrowed are the same.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return done(false);
    struct stat info {};
    // A folder of ours that others may reach (made by hand, or by a umask of
    // 022 before) is narrowed to its owner; one of another owner is refused.
    const bool ok = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
                    ((info.st_mode & 077) == 0 || fchmod(fd, info.st_mode & 0700) == 0);
    close(fd);
    return done(ok);
}

uint32_t CurrentUserId() { return static_cast<uint32_t>(geteuid()); }

} // namespace ZyPort
