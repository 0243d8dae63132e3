#include "ZyPort/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ZyPort {

AppendFile::~AppendFile() { Close(); }

bool AppendFile::Open(const std::string &path, std::string &reason)
{
    Close();
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    m_handle = fd;
    return true;
}

void AppendFile::Close()
{
    if (m_handle >= 0)
        close(static_cast<int>(m_handle));
    m_handle = -1;
}

bool AppendFile::IsOpen() const { return m_handle >= 0; }

bool AppendFile::Append(const char *data, size_t size, size_t &written, std::string &reason)
{
    // A cut write is followed by another for the rest, which says why it
    // cannot go on (no space left, a file size limit).
    written = 0;
    while (written < size) {
        const ssize_t n = write(static_cast<int>(m_handle), data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            reason = std::strerror(n < 0 ? errno : EIO);
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

bool AppendFile::UndoAppend(size_t written)
{
    const int fd = static_cast<int>(m_handle);
    struct stat info {};
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end < 0 || static_cast<size_t>(end) < written || fstat(fd, &info) != 0 ||
        info.st_size != end)
        return false;
    return ftruncate(fd, end - static_cast<off_t>(written)) == 0;
}

bool AppendFile::NamedBy(const std::string &path) const
{
    struct stat open {
    }, named{};
    return m_handle >= 0 && fstat(static_cast<int>(m_handle), &open) == 0 &&
           stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

} // namespace ZyPort
