// Named file mappings.
#include "ZyPort/SharedMemory.h"

#include <windows.h>

#include <cstring>

namespace ZyPort {

namespace {

void SetError(uint32_t *error, uint32_t value)
{
    if (error != nullptr) {
        *error = value;
    }
}

// Copies between a view of the whole section and the caller's buffer; the
// view's region (whole pages) bounds what can be copied.
bool CopyThroughView(HANDLE mapping, uint64_t offset, void *buffer, size_t size, bool write,
                     uint32_t *error)
{
    if (mapping == nullptr || (buffer == nullptr && size != 0)) {
        SetError(error, mapping == nullptr ? kErrInvalidHandle : kErrBadArguments);
        return false;
    }
    void *view = MapViewOfFile(mapping, write ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        SetError(error, GetLastError());
        return false;
    }
    MEMORY_BASIC_INFORMATION info{};
    bool copied = false;
    if (VirtualQuery(view, &info, sizeof(info)) != 0 && offset <= info.RegionSize &&
        size <= info.RegionSize - offset) {
        char *at = static_cast<char *>(view) + offset;
        if (write)
            std::memcpy(at, buffer, size);
        else
            std::memcpy(buffer, at, size);
        copied = true;
    }
    UnmapViewOfFile(view);
    SetError(error, copied ? kErrSuccess : kErrHandleEof);
    return copied;
}

} // namespace

MappingHandle OpenMapping(const char *fullName, uint32_t *error)
{
    if (fullName == nullptr || *fullName == '\0') {
        SetError(error, kErrBadArguments);
        return nullptr;
    }
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, fullName);
    SetError(error, mapping != nullptr ? kErrSuccess : GetLastError());
    return mapping;
}

void *MapMappingView(MappingHandle mapping, bool readOnly, uint32_t *error)
{
    if (mapping == nullptr) {
        SetError(error, kErrInvalidHandle);
        return nullptr;
    }
    void *view = MapViewOfFile(mapping, readOnly ? FILE_MAP_READ : FILE_MAP_ALL_ACCESS, 0, 0, 0);
    SetError(error, view != nullptr ? kErrSuccess : GetLastError());
    return view;
}

bool ReadMapping(MappingHandle mapping, uint64_t offset, void *buffer, size_t size, uint32_t *error)
{
    return CopyThroughView(mapping, offset, buffer, size, false, error);
}

bool WriteMapping(MappingHandle mapping, uint64_t offset, const void *buffer, size_t size,
                  uint32_t *error)
{
    return CopyThroughView(mapping, offset, const_cast<void *>(buffer), size, true, error);
}

bool UnmapMappingView(MappingHandle mapping, void *view, uint32_t *error)
{
    if (mapping == nullptr || view == nullptr) {
        SetError(error, kErrInvalidHandle);
        return false;
    }
    if (!UnmapViewOfFile(view)) {
        SetError(error, GetLastError());
        return false;
    }
    SetError(error, kErrSuccess);
    return true;
}

size_t MappingViewSize(const void *view)
{
    MEMORY_BASIC_INFORMATION info{};
    if (view == nullptr || VirtualQuery(view, &info, sizeof(info)) == 0 || info.State != MEM_COMMIT)
        return 0;
    return info.RegionSize;
}

bool CloseMapping(MappingHandle mapping, uint32_t *error)
{
    if (mapping == nullptr) {
        SetError(error, kErrInvalidHandle);
        return false;
    }
    if (!CloseHandle(mapping)) {
        SetError(error, GetLastError());
        return false;
    }
    SetError(error, kErrSuccess);
    return true;
}

MappingHandle CreateMapping(const char *fullName, size_t size, uint32_t *error, bool *created)
{
    if (fullName == nullptr || *fullName == '\0' || size == 0) {
        SetError(error, kErrBadArguments);
        return nullptr;
    }
    const auto size64 = static_cast<unsigned long long>(size);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(size64 >> 32),
                                        static_cast<DWORD>(size64 & 0xFFFFFFFFu), fullName);
    const DWORD last = GetLastError();
    if (created != nullptr)
        *created = mapping != nullptr && last != ERROR_ALREADY_EXISTS;
    SetError(error, mapping != nullptr ? kErrSuccess : last);
    return mapping;
}

bool ResizeMapping(MappingHandle mapping, size_t, uint32_t *error)
{
    SetError(error, mapping != nullptr ? kErrNotSupported : kErrInvalidHandle);
    return false;
}

void RemoveMappingName(const char *)
{
    // The name goes with the last handle.
}

} // namespace ZyPort
