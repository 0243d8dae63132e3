// File marks as flock(2) locks: shared by users, exclusive to take the only
// one; they belong to the open file, so the system drops them when the last
// descriptor of a process that ended closes.
#include "ZyPort/FileMark.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ZyPort {

namespace {

int OpenMarked(const std::string &path, int operation)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    int result = 0;
    do
        result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool FileMark::Share(const std::string &path)
{
    Release();
    const int fd = OpenMarked(path, LOCK_SH);
    m_handle = fd < 0 ? kNone : fd;
    return Held();
}

bool FileMark::TakeOnly(const std::string &path)
{
    Release();
    const int fd = OpenMarked(path, LOCK_EX | LOCK_NB);
    m_handle = fd < 0 ? kNone : fd;
    return Held();
}

bool FileMark::StillAt(const std::string &path) const
{
    struct stat held {};
    struct stat named {};
    return Held() && fstat(static_cast<int>(m_handle), &held) == 0 &&
           lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

void FileMark::Release()
{
    if (m_handle == kNone)
        return;
    close(static_cast<int>(m_handle));
    m_handle = kNone;
}

bool IsProcessRunning(uint32_t processId)
{
    if (processId == 0)
        return true;
    return kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH;
}

} // namespace ZyPort
