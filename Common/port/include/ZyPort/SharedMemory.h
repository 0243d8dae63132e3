// Named file mappings created by another process. On POSIX a mapping named N is
// the shared-memory object "/" + N ("Global\\x" is "/Global\\x"). As on Windows, a
// view stays valid until it is unmapped, also after its mapping is closed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ZyPort/Types.h"

namespace ZyPort {

// Opens an existing mapping with all access; null and *error on failure
// (missing name: 2; null or empty name: 160).
MappingHandle OpenMapping(const char *fullName, uint32_t *error);
// Maps the whole section; null and *error on failure.
void *MapMappingView(MappingHandle mapping, bool readOnly, uint32_t *error);
bool UnmapMappingView(MappingHandle mapping, void *view, uint32_t *error);
// Bytes readable through a mapped view (Windows: its region, whole pages); 0 when
// the address is no view.
size_t MappingViewSize(const void *view);
bool CloseMapping(MappingHandle mapping, uint32_t *error);

// Test and host support: creates (or opens) a mapping of the given size
// (POSIX: mode 0600; an existing smaller object grows to the size).
MappingHandle CreateMapping(const char *fullName, size_t size, uint32_t *error);
// Removes the name (POSIX: shm_unlink; Windows: nothing, the last close does it).
void RemoveMappingName(const char *fullName);

} // namespace ZyPort
