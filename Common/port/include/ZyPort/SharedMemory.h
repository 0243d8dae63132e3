// Named file mappings created by another process. On POSIX a mapping named N is
// the shared-memory object "/" + N ("Global\\x" is "/Global\\x"). As on Windows, a
// view stays valid until it is unmapped, also after its mapping is closed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZyPort/Types.h"

namespace ZyPort {

// Opens an existing mapping with all access; null and *error on failure
// (missing name: 2; null or empty name: 160). POSIX refuses (5) an object that
// is not a regular shared-memory object owned by this process's effective
// user or by root: a section of another user is no request to answer.
MappingHandle OpenMapping(const char *fullName, uint32_t *error);
// Copies size bytes at offset of the section into buffer, or from buffer into
// the section. A section shorter than offset + size fails (38) and copies
// nothing, also when another process shrinks it meanwhile: POSIX reads and
// writes the object's descriptor (pread, pwrite), never a mapped page that
// could vanish; Windows, whose sections keep their size, copies through a
// view of its own.
bool ReadMapping(MappingHandle mapping, uint64_t offset, void *buffer, size_t size,
                 uint32_t *error);
bool WriteMapping(MappingHandle mapping, uint64_t offset, const void *buffer, size_t size,
                  uint32_t *error);
// Maps the whole section; null and *error on failure.
void *MapMappingView(MappingHandle mapping, bool readOnly, uint32_t *error);
bool UnmapMappingView(MappingHandle mapping, void *view, uint32_t *error);
// Bytes readable through a mapped view (Windows: its region, whole pages); 0 when
// the address is no view.
size_t MappingViewSize(const void *view);
bool CloseMapping(MappingHandle mapping, uint32_t *error);

// Test and host support: creates (or opens) a mapping of the given size
// (POSIX: mode 0600; an existing smaller object grows to the size). *created,
// when given, tells whether this call made the section (false: it existed).
MappingHandle CreateMapping(const char *fullName, size_t size, uint32_t *error,
                            bool *created = nullptr);
// Sets the section's size (POSIX: ftruncate); Windows sections keep their
// size: false with 50.
bool ResizeMapping(MappingHandle mapping, size_t size, uint32_t *error);
// Removes the name (POSIX: shm_unlink; Windows: nothing, the last close does it).
void RemoveMappingName(const char *fullName);

} // namespace ZyPort
