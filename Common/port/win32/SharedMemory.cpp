// Named file mappings.
#include "ZyPort/SharedMemory.h"

#include <windows.h>

#include "common/Backend.h"

namespace ZyPort {

MappingHandle Backend::OpenNamedMapping(const char *fullName, uint32_t &code)
{
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, fullName);
    code = mapping != nullptr ? kErrSuccess : GetLastError();
    return mapping;
}

void *Backend::MapView(MappingHandle mapping, bool readOnly, uint32_t &code)
{
    void *view = MapViewOfFile(mapping, readOnly ? FILE_MAP_READ : FILE_MAP_ALL_ACCESS, 0, 0, 0);
    code = view != nullptr ? kErrSuccess : GetLastError();
    return view;
}

bool Backend::UnmapView(MappingHandle, void *view, uint32_t &code)
{
    const bool unmapped = UnmapViewOfFile(view) != FALSE;
    code = unmapped ? kErrSuccess : GetLastError();
    return unmapped;
}

size_t MappingViewSize(const void *view)
{
    MEMORY_BASIC_INFORMATION info{};
    if (view == nullptr || VirtualQuery(view, &info, sizeof(info)) == 0 || info.State != MEM_COMMIT)
        return 0;
    return info.RegionSize;
}

bool Backend::CloseMappingHandle(MappingHandle mapping, uint32_t &code)
{
    const bool closed = CloseHandle(mapping) != FALSE;
    code = closed ? kErrSuccess : GetLastError();
    return closed;
}

MappingHandle Backend::CreateNamedMapping(const char *fullName, size_t size, uint32_t &code)
{
    const auto size64 = static_cast<unsigned long long>(size);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(size64 >> 32),
                                        static_cast<DWORD>(size64 & 0xFFFFFFFFu), fullName);
    code = mapping != nullptr ? kErrSuccess : GetLastError();
    return mapping;
}

void RemoveMappingName(const char *)
{
    // The name goes with the last handle.
}

} // namespace ZyPort
