// Read-only file views with mmap.
#include "ZyPort/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ErrnoMap.h"

namespace ZyPort {

// munmap needs the same address and length that MapView stored, so both fields must stay as it
// left them.
void MappedFile::UnmapView() { munmap(m_mapping, m_size); }

uint32_t MappedFile::MapView(const char *path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the regular-file test
    // below then turns it down.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Posix::ErrnoToError(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int err = errno;
        close(fd);
        return Posix::ErrnoToError(err);
    }
    // mmap rejects a length of zero, so an empty file is refused here.
    if (!S_ISREG(info.st_mode) || info.st_size <= 0) {
        close(fd);
        return kErrInvalidParameter;
    }
    const auto size = static_cast<size_t>(info.st_size);
    void *view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    const int err = errno;
    close(fd); // the view keeps the file
    if (view == MAP_FAILED)
        return Posix::ErrnoToError(err);
    // The fields are set only once the mapping exists, so a failed call leaves them unchanged.
    m_mapping = view;
    m_data = static_cast<const unsigned char *>(view);
    m_size = size;
    return kErrSuccess;
}

} // namespace ZyPort
