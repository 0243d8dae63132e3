// Named file mappings as POSIX shared-memory objects: mapping N is "/" + N.
#include "ZyPort/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ErrnoMap.h"
#include "common/Backend.h"
#include "common/Internal.h"

namespace ZyPort {

namespace {

// What a mapping handle points to.
struct Mapping {
    int fd = -1;
};

// Every mapped view with its length (munmap needs it). Process-wide, because a
// view, as on Windows, outlives the handle it was mapped from.
std::mutex g_viewsLock;
std::vector<std::pair<void *, size_t>> g_views;

std::string ObjectName(const char *fullName) { return std::string("/") + fullName; }

MappingHandle WrapDescriptor(int fd, uint32_t &code)
{
    auto *mapping = new (std::nothrow) Mapping;
    if (mapping == nullptr) {
        close(fd);
        code = kErrNotEnoughMemory;
        return nullptr;
    }
    mapping->fd = fd;
    code = kErrSuccess;
    return mapping;
}

} // namespace

MappingHandle Backend::OpenNamedMapping(const char *fullName, uint32_t &code)
{
    const int fd = shm_open(ObjectName(fullName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) {
        code = Posix::LastErrnoError();
        return nullptr;
    }
    // A section of another user is no request to answer.
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_uid != geteuid() && info.st_uid != 0)) {
        close(fd);
        code = kErrAccessDenied;
        return nullptr;
    }
    return WrapDescriptor(fd, code);
}

// pread or pwrite of exactly size bytes at offset: a section that another
// process shrinks is a short copy, never a fault on a vanished page.
bool Backend::CopyMapping(MappingHandle handle, uint64_t offset, void *buffer, size_t size,
                          bool write, uint32_t &code)
{
    auto *mapping = static_cast<Mapping *>(handle);
    const auto limit = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > limit || size > limit - offset) {
        code = kErrHandleEof;
        return false;
    }
    // A write must not grow a section that its creator shrank, and both
    // directions refuse a range that ends past the object.
    struct stat info {};
    if (fstat(mapping->fd, &info) != 0) {
        code = Posix::LastErrnoError();
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) < offset + size) {
        code = kErrHandleEof;
        return false;
    }
    auto *bytes = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < size) {
        const auto at = static_cast<off_t>(offset + done);
        const ssize_t n = write ? pwrite(mapping->fd, bytes + done, size - done, at)
                                : pread(mapping->fd, bytes + done, size - done, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            code = Posix::LastErrnoError();
            return false;
        }
        if (n == 0) {
            code = kErrHandleEof; // the object ends before offset + size
            return false;
        }
        done += static_cast<size_t>(n);
    }
    code = kErrSuccess;
    return true;
}

void *Backend::MapView(MappingHandle handle, bool readOnly, uint32_t &code)
{
    auto *mapping = static_cast<Mapping *>(handle);
    struct stat info {};
    if (fstat(mapping->fd, &info) != 0) {
        code = Posix::LastErrnoError();
        return nullptr;
    }
    const auto size = static_cast<size_t>(info.st_size);
    if (size == 0) {
        code = kErrInvalidParameter;
        return nullptr;
    }
    const int protection = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    void *view = mmap(nullptr, size, protection, MAP_SHARED, mapping->fd, 0);
    if (view == MAP_FAILED) {
        code = Posix::LastErrnoError();
        return nullptr;
    }
    try {
        std::lock_guard<std::mutex> guard(g_viewsLock);
        g_views.emplace_back(view, size);
    } catch (const std::bad_alloc &) {
        munmap(view, size);
        code = kErrNotEnoughMemory;
        return nullptr;
    }
    code = kErrSuccess;
    return view;
}

bool Backend::UnmapView(MappingHandle, void *view, uint32_t &code)
{
    std::lock_guard<std::mutex> guard(g_viewsLock);
    for (auto it = g_views.begin(); it != g_views.end(); ++it) {
        if (it->first == view) {
            munmap(it->first, it->second);
            g_views.erase(it);
            code = kErrSuccess;
            return true;
        }
    }
    code = Posix::kErrInvalidAddress; // not a view of this mapping
    return false;
}

bool Backend::CloseMappingHandle(MappingHandle handle, uint32_t &code)
{
    // Views stay valid after the handle is closed, as on Windows.
    auto *mapping = static_cast<Mapping *>(handle);
    close(mapping->fd);
    delete mapping;
    code = kErrSuccess;
    return true;
}

size_t MappingViewSize(const void *view)
{
    std::lock_guard<std::mutex> guard(g_viewsLock);
    for (const auto &entry : g_views)
        if (entry.first == view)
            return entry.second;
    return 0;
}

MappingHandle Backend::CreateNamedMapping(const char *fullName, size_t size, bool *created,
                                          uint32_t &code)
{
    const std::string name = ObjectName(fullName);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created != nullptr)
        *created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        code = Posix::LastErrnoError();
        return nullptr;
    }
    // An existing object keeps its size when it is already big enough.
    struct stat info {};
    if (fstat(fd, &info) != 0 || (static_cast<size_t>(info.st_size) < size &&
                                  ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        code = Posix::LastErrnoError();
        close(fd);
        return nullptr;
    }
    return WrapDescriptor(fd, code);
}

void RemoveMappingName(const char *fullName)
{
    if (fullName != nullptr && *fullName != '\0') {
        shm_unlink(ObjectName(fullName).c_str());
    }
}

bool ResizeMapping(MappingHandle handle, size_t size, uint32_t *error)
{
    if (!Internal::CheckHandle(handle, error))
        return false;
    if (ftruncate(static_cast<Mapping *>(handle)->fd, static_cast<off_t>(size)) != 0) {
        Internal::SetError(error, Posix::LastErrnoError());
        return false;
    }
    Internal::SetError(error, kErrSuccess);
    return true;
}

} // namespace ZyPort
