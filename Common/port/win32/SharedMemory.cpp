// Named file mappings.
#include "ZyPort/SharedMemory.h"

#include <windows.h>

#include <cstring>

#include "common/Backend.h"
#include "common/Internal.h"

namespace ZyPort {

// The section must already exist under this name; nothing is created here. The caller closes the
// handle with CloseMappingHandle.
MappingHandle Backend::OpenNamedMapping(const char *fullName, uint32_t &code)
{
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, fullName);
    code = mapping != nullptr ? kErrSuccess : GetLastError();
    return mapping;
}

void *Backend::MapView(MappingHandle mapping, bool readOnly, uint32_t &code)
{
    // Offset and length of 0 map the whole section from its start.
    void *view = MapViewOfFile(mapping, readOnly ? FILE_MAP_READ : FILE_MAP_ALL_ACCESS, 0, 0, 0);
    code = view != nullptr ? kErrSuccess : GetLastError();
    return view;
}

// Windows finds the view by its address alone, so the mapping handle is not needed.
bool Backend::UnmapView(MappingHandle, void *view, uint32_t &code)
{
    const bool unmapped = UnmapViewOfFile(view) != FALSE;
    code = unmapped ? kErrSuccess : GetLastError();
    return unmapped;
}

// The result counts whole pages, not the size asked for at creation: a 100-byte section gives 4096
// with 4 KiB pages. 0 stands for a null, unknown or uncommitted address.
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

MappingHandle Backend::CreateNamedMapping(const char *fullName, size_t size, bool *created,
                                          uint32_t &code)
{
    // Widened first because shifting a 32-bit size_t by 32 would be undefined.
    const auto size64 = static_cast<unsigned long long>(size);
    // INVALID_HANDLE_VALUE asks for memory backed by the paging file instead of a disk file.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        static_cast<DWORD>(size64 >> 32),
                                        static_cast<DWORD>(size64 & 0xFFFFFFFFu), fullName);
    // Read at once, since success also uses it: an existing name returns a valid handle with
    // ERROR_ALREADY_EXISTS. Then created is false, code is success, and the section keeps its
    // earlier size.
    const DWORD last = GetLastError();
    if (created != nullptr)
        *created = mapping != nullptr && last != ERROR_ALREADY_EXISTS;
    code = mapping != nullptr ? kErrSuccess : last;
    return mapping;
}

// Windows sections keep their size: a view of the whole section, bounded by its
// region (whole pages), serves the copy.
bool Backend::CopyMapping(MappingHandle mapping, uint64_t offset, void *buffer, size_t size,
                          bool write, uint32_t &code)
{
    void *view = MapViewOfFile(mapping, write ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        code = GetLastError();
        return false;
    }
    MEMORY_BASIC_INFORMATION info{};
    bool copied = false;
    // Subtracting avoids the overflow that offset + size could cause. With a region of 4096 and
    // offset 4000, 96 bytes pass and 97 end in kErrHandleEof with nothing copied.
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
    code = copied ? kErrSuccess : kErrHandleEof;
    return copied;
}

void RemoveMappingName(const char *)
{
    // The name goes with the last handle.
}

bool ResizeMapping(MappingHandle mapping, size_t, uint32_t *error)
{
    // A null handle is reported as such first; any other gets kErrNotSupported.
    Internal::SetError(error, mapping != nullptr ? kErrNotSupported : kErrInvalidHandle);
    return false;
}

} // namespace ZyPort
