// Named file mappings as POSIX shared-memory objects: mapping N is "/" + N.
#include "ZyPort/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ErrnoMap.h"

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

void SetError(uint32_t *error, uint32_t value)
{
    if (error != nullptr) {
        *error = value;
    }
}

std::string ObjectName(const char *fullName) { return std::string("/") + fullName; }

MappingHandle WrapDescriptor(int fd, uint32_t *error)
{
    auto *mapping = new (std::nothrow) Mapping;
    if (mapping == nullptr) {
        close(fd);
        SetError(error, kErrNotEnoughMemory);
        return nullptr;
    }
    mapping->fd = fd;
    SetError(error, kErrSuccess);
    return mapping;
}

// pread or pwrite of exactly size bytes at offset.
bool CopyAt(Mapping *mapping, uint64_t offset, void *buffer, size_t size, bool write,
            uint32_t *error)
{
    if (mapping == nullptr || (buffer == nullptr && size != 0)) {
        SetError(error, mapping == nullptr ? kErrInvalidHandle : kErrBadArguments);
        return false;
    }
    const auto limit = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    if (offset > limit || size > limit - offset) {
        SetError(error, kErrHandleEof);
        return false;
    }
    // A write must not grow a section that its creator shrank, and both
    // directions refuse a range that ends past the object.
    struct stat info {};
    if (fstat(mapping->fd, &info) != 0) {
        SetError(error, Posix::LastErrnoError());
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) < offset + size) {
        SetError(error, kErrHandleEof);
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
            SetError(error, Posix::LastErrnoError());
            return false;
        }
        if (n == 0) {
            SetError(error, kErrHandleEof); // the object ends before offset + size
            return false;
        }
        done += static_cast<size_t>(n);
    }
    SetError(error, kErrSuccess);
    return true;
}

} // namespace

MappingHandle OpenMapping(const char *fullName, uint32_t *error)
{
    if (fullName == nullptr || *fullName == '\0') {
        SetError(error, kErrBadArguments);
        return nullptr;
    }
    const int fd = shm_open(ObjectName(fullName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) {
        SetError(error, Posix::LastErrnoError());
        return nullptr;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_uid != geteuid() && info.st_uid != 0)) {
        close(fd);
        SetError(error, kErrAccessDenied);
        return nullptr;
    }
    return WrapDescriptor(fd, error);
}

bool ReadMapping(MappingHandle handle, uint64_t offset, void *buffer, size_t size, uint32_t *error)
{
    return CopyAt(static_cast<Mapping *>(handle), offset, buffer, size, false, error);
}

bool WriteMapping(MappingHandle handle, uint64_t offset, const void *buffer, size_t size,
                  uint32_t *error)
{
    return CopyAt(static_cast<Mapping *>(handle), offset, const_cast<void *>(buffer), size, true,
                  error);
}

void *MapMappingView(MappingHandle handle, bool readOnly, uint32_t *error)
{
    auto *mapping = static_cast<Mapping *>(handle);
    if (mapping == nullptr) {
        SetError(error, kErrInvalidHandle);
        return nullptr;
    }
    struct stat info {};
    if (fstat(mapping->fd, &info) != 0) {
        SetError(error, Posix::LastErrnoError());
        return nullptr;
    }
    const auto size = static_cast<size_t>(info.st_size);
    if (size == 0) {
        SetError(error, kErrInvalidParameter);
        return nullptr;
    }
    const int protection = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    void *view = mmap(nullptr, size, protection, MAP_SHARED, mapping->fd, 0);
    if (view == MAP_FAILED) {
        SetError(error, Posix::LastErrnoError());
        return nullptr;
    }
    try {
        std::lock_guard<std::mutex> guard(g_viewsLock);
        g_views.emplace_back(view, size);
    } catch (const std::bad_alloc &) {
        munmap(view, size);
        SetError(error, kErrNotEnoughMemory);
        return nullptr;
    }
    SetError(error, kErrSuccess);
    return view;
}

bool UnmapMappingView(MappingHandle handle, void *view, uint32_t *error)
{
    if (handle == nullptr || view == nullptr) {
        SetError(error, kErrInvalidHandle);
        return false;
    }
    std::lock_guard<std::mutex> guard(g_viewsLock);
    for (auto it = g_views.begin(); it != g_views.end(); ++it) {
        if (it->first == view) {
            munmap(it->first, it->second);
            g_views.erase(it);
            SetError(error, kErrSuccess);
            return true;
        }
    }
    SetError(error, 487); // ERROR_INVALID_ADDRESS: not a view of this mapping
    return false;
}

bool CloseMapping(MappingHandle handle, uint32_t *error)
{
    auto *mapping = static_cast<Mapping *>(handle);
    if (mapping == nullptr) {
        SetError(error, kErrInvalidHandle);
        return false;
    }
    // Views stay valid after the handle is closed, as on Windows.
    close(mapping->fd);
    delete mapping;
    SetError(error, kErrSuccess);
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

MappingHandle CreateMapping(const char *fullName, size_t size, uint32_t *error, bool *created)
{
    if (fullName == nullptr || *fullName == '\0' || size == 0) {
        SetError(error, kErrBadArguments);
        return nullptr;
    }
    const std::string name = ObjectName(fullName);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created != nullptr)
        *created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetError(error, Posix::LastErrnoError());
        return nullptr;
    }
    // An existing object keeps its size when it is already big enough.
    struct stat info {};
    if (fstat(fd, &info) != 0 || (static_cast<size_t>(info.st_size) < size &&
                                  ftruncate(fd, static_cast<off_t>(size)) != 0)) {
        SetError(error, Posix::LastErrnoError());
        close(fd);
        return nullptr;
    }
    return WrapDescriptor(fd, error);
}

bool ResizeMapping(MappingHandle handle, size_t size, uint32_t *error)
{
    auto *mapping = static_cast<Mapping *>(handle);
    if (mapping == nullptr) {
        SetError(error, kErrInvalidHandle);
        return false;
    }
    if (ftruncate(mapping->fd, static_cast<off_t>(size)) != 0) {
        SetError(error, Posix::LastErrnoError());
        return false;
    }
    SetError(error, kErrSuccess);
    return true;
}

void RemoveMappingName(const char *fullName)
{
    if (fullName != nullptr && *fullName != '\0') {
        shm_unlink(ObjectName(fullName).c_str());
    }
}

} // namespace ZyPort
