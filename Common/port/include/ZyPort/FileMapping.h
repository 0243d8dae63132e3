// Read-only views of whole files. Every process that maps the same file shares
// one copy of its pages in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZyPort/Types.h"

namespace ZyPort {

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile() { Close(); }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // Maps the whole of a regular file read-only, replacing a view already held.
    // False with *error (may be null) on failure: missing file 2, null or empty
    // path 160, an empty file or no regular file 87, else the system's code.
    bool Open(const char *path, uint32_t *error)
    {
        Close();
        const uint32_t code = path == nullptr || *path == '\0' ? kErrBadArguments : MapView(path);
        if (error != nullptr)
            *error = code;
        return code == kErrSuccess;
    }

    void Close()
    {
        if (m_data != nullptr)
            UnmapView();
        m_data = nullptr;
        m_size = 0;
        m_mapping = nullptr;
    }

    const unsigned char *Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    // Backend: maps the file into the members; 0 or the error code.
    uint32_t MapView(const char *path);
    // Backend: releases what MapView made.
    void UnmapView();

    const unsigned char *m_data = nullptr;
    size_t m_size = 0;
    void *m_mapping = nullptr; // Windows: the section handle; POSIX: the view
};

} // namespace ZyPort
