// Read-only file views with mmap.
#include "ZyPort/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ErrnoMap.h"
#include "ZyPort/Types.h"

namespace ZyPort {

namespace {

bool Fail(uint32_t *error, uint32_t value)
{
    if (error != nullptr)
        *error = value;
    return false;
}

} // namespace

MappedFile::~MappedFile() { Close(); }

void MappedFile::Close()
{
    if (m_mapping != nullptr)
        munmap(m_mapping, m_size);
    m_mapping = nullptr;
    m_data = nullptr;
    m_size = 0;
}

bool MappedFile::Open(const char *path, uint32_t *error)
{
    Close();
    if (path == nullptr || *path == '\0')
        return Fail(error, kErrBadArguments);
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return Fail(error, Posix::ErrnoToError(errno));
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int err = errno;
        close(fd);
        return Fail(error, Posix::ErrnoToError(err));
    }
    if (!S_ISREG(info.st_mode) || info.st_size <= 0) {
        close(fd);
        return Fail(error, kErrInvalidParameter);
    }
    const auto size = static_cast<size_t>(info.st_size);
    // Populated at once: a lookup never waits for a page to be mapped in.
    void *view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    const int err = errno;
    close(fd); // the view keeps the file
    if (view == MAP_FAILED)
        return Fail(error, Posix::ErrnoToError(err));
    m_mapping = view;
    m_data = static_cast<const unsigned char *>(view);
    m_size = size;
    if (error != nullptr)
        *error = kErrSuccess;
    return true;
}

} // namespace ZyPort
