// Read-only file views with CreateFileMappingA and MapViewOfFile.
#include "ZyPort/FileMapping.h"

#include <windows.h>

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
    if (m_data != nullptr)
        UnmapViewOfFile(m_data);
    if (m_mapping != nullptr)
        CloseHandle(m_mapping);
    m_data = nullptr;
    m_size = 0;
    m_mapping = nullptr;
}

bool MappedFile::Open(const char *path, uint32_t *error)
{
    Close();
    if (path == nullptr || *path == '\0')
        return Fail(error, kErrBadArguments);
    // Others may read, rename or replace the file while it is mapped.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Fail(error, GetLastError());
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart <= 0) {
        CloseHandle(file);
        return Fail(error, kErrInvalidParameter);
    }
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const DWORD mappingError = GetLastError();
    CloseHandle(file); // the section keeps the file
    if (mapping == nullptr)
        return Fail(error, mappingError);
    void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        const DWORD viewError = GetLastError();
        CloseHandle(mapping);
        return Fail(error, viewError);
    }
    m_mapping = mapping;
    m_data = static_cast<const unsigned char *>(view);
    m_size = static_cast<size_t>(size.QuadPart);
    if (error != nullptr)
        *error = kErrSuccess;
    return true;
}

} // namespace ZyPort
