// Read-only file views with CreateFileMappingA and MapViewOfFile.
#include "ZyPort/FileMapping.h"

#include <windows.h>

namespace ZyPort {

void MappedFile::UnmapView()
{
    UnmapViewOfFile(m_data);
    CloseHandle(m_mapping);
}

uint32_t MappedFile::MapView(const char *path)
{
    // Others may read, rename or replace the file while it is mapped.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart <= 0) {
        CloseHandle(file);
        return kErrInvalidParameter;
    }
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const DWORD mappingError = GetLastError();
    CloseHandle(file); // the section keeps the file
    if (mapping == nullptr)
        return mappingError;
    void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        const DWORD viewError = GetLastError();
        CloseHandle(mapping);
        return viewError;
    }
    m_mapping = mapping;
    m_data = static_cast<const unsigned char *>(view);
    m_size = static_cast<size_t>(size.QuadPart);
    return kErrSuccess;
}

} // namespace ZyPort
