// File copies with read and write, installed by link (never replacing).
#include "ZyPort/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "ErrnoMap.h"

#include "Fd.h"

namespace ZyPort {

namespace {

using Posix::Fd;

// Reads what the file gives, retrying after a signal; -1 on an error.
ssize_t ReadSome(int fd, void *buffer, size_t size)
{
    for (;;) {
        const ssize_t n = read(fd, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

bool WriteAll(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Opens a regular file for reading without waiting (a FIFO is refused).
int OpenRegular(const std::string &path, uint32_t &error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = Posix::ErrnoToError(errno);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = kErrInvalidParameter;
        return -1;
    }
    return fd;
}

} // namespace

bool IdentifyFile(const std::string &path, FileIdentity &out)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    out.size = static_cast<uint64_t>(info.st_size);
    out.modified = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                   static_cast<uint64_t>(info.st_mtim.tv_nsec);
    out.volume = static_cast<uint64_t>(info.st_dev);
    out.index = static_cast<uint64_t>(info.st_ino);
    return true;
}

bool ReadFileStart(const std::string &path, size_t size, std::string &out)
{
    out.clear();
    uint32_t error = 0;
    Fd file{OpenRegular(path, error)};
    if (file.fd < 0)
        return false;
    out.resize(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ReadSome(file.fd, out.data() + got, size - got);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    out.resize(got);
    return true;
}

bool CopyToNewFile(const std::string &source, const std::string &target, uint64_t limit,
                   uint32_t *error)
{
    uint32_t code = kErrSuccess;
    const auto done = [&](bool ok) {
        if (error != nullptr)
            *error = code;
        return ok;
    };
    Fd in{OpenRegular(source, code)};
    if (in.fd < 0)
        return done(false);
    Fd out{open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) {
        code = Posix::ErrnoToError(errno);
        return done(false);
    }
    std::vector<unsigned char> buffer(1 << 20);
    uint64_t total = 0;
    const auto fail = [&](uint32_t why) {
        code = why != kErrSuccess ? why : Posix::kErrGeneralFailure;
        unlink(target.c_str());
        return done(false);
    };
    for (;;) {
        const ssize_t n = ReadSome(in.fd, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0)
            return fail(Posix::ErrnoToError(errno));
        total += static_cast<uint64_t>(n);
        if (total > limit)
            return fail(kErrNotEnoughMemory);
        errno = 0;
        if (!WriteAll(out.fd, buffer.data(), static_cast<size_t>(n)))
            return fail(Posix::ErrnoToError(errno));
    }
    const int closed = close(out.fd);
    out.fd = -1;
    return closed == 0 ? done(true) : fail(Posix::ErrnoToError(errno));
}

PublishResult PublishFile(const std::string &from, const std::string &to)
{
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return PublishResult::Published;
    }
    return errno == EEXIST ? PublishResult::Exists : PublishResult::Failed;
}

bool RemoveFile(const std::string &path) { return unlink(path.c_str()) == 0; }

std::string TemporaryFolderPath()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string folder = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/";
}

} // namespace ZyPort
