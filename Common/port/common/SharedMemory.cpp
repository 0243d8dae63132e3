// Named file mappings: the argument rules, the same on both backends.
#include "ZyPort/SharedMemory.h"

#include "common/Backend.h"
#include "common/Internal.h"

namespace ZyPort {

namespace {

using Internal::SetError;

} // namespace

MappingHandle OpenMapping(const char *fullName, uint32_t *error)
{
    if (!Internal::CheckText(fullName, error))
        return nullptr;
    uint32_t code = kErrSuccess;
    MappingHandle mapping = Backend::OpenNamedMapping(fullName, code);
    SetError(error, code);
    return mapping;
}

MappingHandle CreateMapping(const char *fullName, size_t size, uint32_t *error)
{
    if (!Internal::CheckText(fullName, error))
        return nullptr;
    if (size == 0) {
        SetError(error, kErrBadArguments);
        return nullptr;
    }
    uint32_t code = kErrSuccess;
    MappingHandle mapping = Backend::CreateNamedMapping(fullName, size, code);
    SetError(error, code);
    return mapping;
}

void *MapMappingView(MappingHandle mapping, bool readOnly, uint32_t *error)
{
    if (!Internal::CheckHandle(mapping, error))
        return nullptr;
    uint32_t code = kErrSuccess;
    void *view = Backend::MapView(mapping, readOnly, code);
    SetError(error, code);
    return view;
}

bool UnmapMappingView(MappingHandle mapping, void *view, uint32_t *error)
{
    if (!Internal::CheckHandle(mapping, error) || !Internal::CheckHandle(view, error))
        return false;
    uint32_t code = kErrSuccess;
    const bool unmapped = Backend::UnmapView(mapping, view, code);
    SetError(error, code);
    return unmapped;
}

bool CloseMapping(MappingHandle mapping, uint32_t *error)
{
    if (!Internal::CheckHandle(mapping, error))
        return false;
    uint32_t code = kErrSuccess;
    const bool closed = Backend::CloseMappingHandle(mapping, code);
    SetError(error, code);
    return closed;
}

} // namespace ZyPort
