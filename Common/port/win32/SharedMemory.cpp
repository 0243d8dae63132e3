// Named file mappings.
#include "ZyPort/SharedMemory.h"

#include <windows.h>

namespace ZyPort {

namespace {

void SetError(uint32_t *error, uint32_t value)
{
    if (error != nullptr) {
        *error = value;
    }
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

MappingHandle CreateMapping(const char *fullName, size_t size, uint32_t *error)
{
    if (fullName == nullptr || *fullName == '\0' || size == 0) {
        SetError(error, kErrBadArguments);
        return nullptr;
    }
    const auto size64 = static_cast<unsigned long long>(size);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(size64 >> 32),
                                        static_cast<DWORD>(size64 & 0xFFFFFFFFu), fullName);
    SetError(error, mapping != nullptr ? kErrSuccess : GetLastError());
    return mapping;
}

void RemoveMappingName(const char *)
{
    // The name goes with the last handle.
}

} // namespace ZyPort
