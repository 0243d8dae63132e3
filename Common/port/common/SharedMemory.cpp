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

MappingHandle CreateMapping(const char *fullName, size_t size, uint32_t *error, bool *created)
{
    if (!Internal::CheckText(fullName, error))
        return nullptr;
    if (size == 0) {
        SetError(error, kErrBadArguments);
        return nullptr;
    }
    return Internal::ReportCode(error, [&](uint32_t &code) {
        return Backend::CreateNamedMapping(fullName, size, created, code);
    });
}

namespace {

bool CopyMappingChecked(MappingHandle mapping, uint64_t offset, void *buffer, size_t size,
                        bool write, uint32_t *error)
{
    if (!Internal::CheckHandle(mapping, error))
        return false;
    if (buffer == nullptr && size != 0) {
        SetError(error, kErrBadArguments);
        return false;
    }
    return Internal::ReportCode(error, [&](uint32_t &code) {
        return Backend::CopyMapping(mapping, offset, buffer, size, write, code);
    });
}

} // namespace

bool ReadMapping(MappingHandle mapping, uint64_t offset, void *buffer, size_t size, uint32_t *error)
{
    return CopyMappingChecked(mapping, offset, buffer, size, false, error);
}

bool WriteMapping(MappingHandle mapping, uint64_t offset, const void *buffer, size_t size,
                  uint32_t *error)
{
    return CopyMappingChecked(mapping, offset, const_cast<void *>(buffer), size, true, error);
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
