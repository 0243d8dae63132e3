// Named file mappings as POSIX shared-memory objects: mapping N is "/" + N.
#include "ZyPort/SharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ErrnoMap.h"
#include "common/Backend.h"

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
    const int fd = shm_open(ObjectName(fullName).c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        code = Posix::LastErrnoError();
        return nullptr;
    }
    return WrapDescriptor(fd, code);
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

MappingHandle Backend::CreateNamedMapping(const char *fullName, size_t size, uint32_t &code)
{
    const int fd = shm_open(ObjectName(fullName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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

} // namespace ZyPort
