#include "ZyPort/FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Fd.h"

namespace ZyPort {

using Posix::Fd;

namespace {

// Reads the open regular file whole.
bool ReadOpened(int fd, const struct stat &info, size_t limit, std::string &text,
                std::string &reason)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;
        // Tested before the append, so text never grows past limit. A file of exactly limit bytes
        // passes: with limit 70000, chunks of 65536 and 4464 fit, while a second chunk of 4465 is
        // refused.
        if (text.size() + static_cast<size_t>(n) > limit) {
            reason = "larger than " + std::to_string(limit) + " bytes";
            text.clear();
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    // A file rewritten in place while it was read (truncated, then written
    // again) is no whole text: the same size and stamp before and after.
    struct stat after {};
    // The byte count must match the first size too, so a file that reports size 0 yet yields
    // bytes, as many under /proc do, is refused.
    if (fstat(fd, &after) != 0 || after.st_size != info.st_size ||
        after.st_mtim.tv_sec != info.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != info.st_mtim.tv_nsec ||
        text.size() != static_cast<size_t>(info.st_size)) {
        reason = "changed while it was read";
        text.clear();
        return false;
    }
    return true;
}

// A file or folder of the program's own state: the current user's, and
// writable by no one else.
bool OwnOnly(const struct stat &info, std::string &reason)
{
    if (info.st_uid != geteuid()) {
        reason = "belongs to user " + std::to_string(info.st_uid) + ", not to this helper's user " +
                 std::to_string(geteuid());
        return false;
    }
    // 022 covers the write bits of group and others: 0644 passes, 0664 leaves 020 and fails. Read
    // permission for others is not tested.
    if ((info.st_mode & 022) != 0) {
        reason = "is writable by other users";
        return false;
    }
    return true;
}

} // namespace

bool ReadTextFile(const std::string &path, size_t limit, std::string &text, std::string &reason)
{
    text.clear();
    Fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat info {};
    // When the open fails, fstat is skipped, so errno still holds the open's own error.
    if (file.fd < 0 || fstat(file.fd, &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    // Opening a directory read-only succeeds, so it has to be recognised from its mode.
    if (S_ISDIR(info.st_mode)) {
        reason = "is a directory";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "is not a regular file";
        return false;
    }
    return ReadOpened(file.fd, info, limit, text, reason);
}

bool ReadStateTextFile(const std::string &path, size_t limit, std::string &text,
                       std::string &reason)
{
    text.clear();
    // With O_NOFOLLOW a symbolic link as the last path component fails with ELOOP, which gets its
    // own message below.
    Fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW)};
    struct stat info {};
    if (file.fd < 0 || fstat(file.fd, &info) != 0) {
        reason = errno == ELOOP ? "is a symbolic link" : std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "is not a regular file";
        return false;
    }
    // Owner and mode come from the open descriptor, so they describe the very file that is read,
    // even if the path is renamed over meanwhile.
    return OwnOnly(info, reason) && ReadOpened(file.fd, info, limit, text, reason);
}

bool ReadSecretTextFile(const std::string &path, size_t limit, std::string &text,
                        std::string &reason)
{
    text.clear();
    Fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    struct stat info {};
    if (file.fd < 0 || fstat(file.fd, &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "is not a regular file";
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        reason = "may be read or written by other users than its owner (make it owner-only: "
                 "chmod 600)";
        return false;
    }
    return ReadOpened(file.fd, info, limit, text, reason);
}

bool EnsureStateFolder(const std::string &path, std::string &reason)
{
    // Trailing slashes must go: with "/a/b/" the loop below would create the last folder itself
    // with 0755, and lstat would follow a link there. A lone "/" is kept.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // Missing folders on the way are made as mkdir -p makes them; the last
    // one is the helper's own.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1))
        mkdir(folder.substr(0, slash).c_str(), 0755);
    // EEXIST says only that the name is taken, perhaps by a file or a link, so the lstat tests
    // below decide.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        reason = "is a symbolic link";
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        reason = "is not a directory";
        return false;
    }
    return OwnOnly(info, reason);
}

bool CheckOwnFolder(const std::string &path, std::string &reason)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        reason = "is a symbolic link";
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        reason = "is not a directory";
        return false;
    }
    return OwnOnly(info, reason);
}

bool WriteSharedTextFile(const std::string &path, const std::string &text, std::string &reason)
{
    // mkostemp makes the file with O_CREAT | O_EXCL under a name of its own
    // choosing: nothing planted under a guessed name is opened or followed.
    std::string temporary = path + ".tmp.XXXXXX";
    Fd file{mkostemp(temporary.data(), O_CLOEXEC)};
    if (file.fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const char *data = text.data();
    size_t left = text.size();
    bool ok = fchmod(file.fd, 0644) == 0;
    while (ok && left > 0) {
        const ssize_t n = write(file.fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            errno = n < 0 ? errno : EIO;
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        reason = std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool WritePrivateTextFile(const std::string &path, const std::string &text, std::string &reason)
{
    // Several helpers of one proxy may replace the same file at once.
    const std::string temporary = path + ".new." + std::to_string(getpid());
    // Removes a leftover of an earlier process with the same pid, which would make O_EXCL fail.
    unlink(temporary.c_str());
    Fd file{open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (file.fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    const char *data = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(file.fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for it.
            reason = std::strerror(n < 0 ? errno : EIO);
            unlink(temporary.c_str());
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so path does not come to name a file whose content
    // has yet to reach the disk. Readers see the old file or the new one.
    if (fsync(file.fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        reason = std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool FileStamp(const std::string &path, uint64_t &stamp)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    // Modification time in nanoseconds: 5 s and 7 ns give 5000000007.
    stamp = static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
            static_cast<uint64_t>(info.st_mtim.tv_nsec);
    stamp ^= static_cast<uint64_t>(info.st_size) << 48;
    // The multiplier is odd, so different inodes give different products modulo 2^64. A
    // replacement file with another inode therefore changes the stamp even when time and size are
    // equal.
    stamp ^= static_cast<uint64_t>(info.st_ino) * 0x9E3779B97F4A7C15ull;
    return true;
}

bool PathExists(const std::string &path)
{
    struct stat info {};
    // lstat does not follow a link, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

} // namespace ZyPort
