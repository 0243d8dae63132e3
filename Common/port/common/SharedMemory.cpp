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
    return Internal::ReportCode(
        error, [&](uint32_t &code) { return Backend::OpenNamedMapping(fullName, code); });
}

MappingHandle CreateMapping(const char *fullName, size_t size, uint32_t *error)
{
    if (!Internal::CheckText(fullName, error))
        return nullptr;
    if (size == 0) {
        SetError(error, kErrBadArguments);
        return nullptr;
    }
    return Internal::ReportCode(
        error, [&](uint32_t &code) { return Backend::CreateNamedMapping(fullName, size, code); });
}

void *MapMappingView(MappingHandle mapping, bool readOnly, uint32_t *error)
{
    if (!Internal::CheckHandle(mapping, error))
        return nullptr;
    return Internal::ReportCode(
        error, [&](uint32_t &code) { return Backend::MapView(mapping, readOnly, code); });
}

bool UnmapMappingView(MappingHandle mapping, void *view, uint32_t *error)
{
    if (!Internal::CheckHandle(mapping, error) || !Internal::CheckHandle(view, error))
        return false;
    return Internal::ReportCode(
        error, [&](uint32_t &code) { return Backend::UnmapView(mapping, view, code); });
}

bool CloseMapping(MappingHandle mapping, uint32_t *error)
{
    if (!Internal::CheckHandle(mapping, error))
        return false;
    return Internal::ReportCode(
        error, [&](uint32_t &code) { return Backend::CloseMappingHandle(mapping, code); });
}

} // namespace ZyPort
