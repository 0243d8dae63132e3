// The operations that a storage implementation may leave unsupported.
#include "ZyCommon/ZyComn_Storage.h"

namespace ZyCommon::Storage {

bool Base::OpenEx(const Key &, const char *) { return false; }

bool Base::OpenEx(const Key &) { return false; }

bool Base::TryGetBinary(const char *, std::vector<uint8_t> &, uint32_t *) { return false; }

bool Base::GetBinary(const char *, std::vector<uint8_t> &) { return false; }

bool Base::TryGetString(std::string &out, const char *, const char *defaultValue, uint32_t *)
{
    out = defaultValue != nullptr ? defaultValue : "";
    return false;
}

uint32_t Base::TryGetDword(const char *, uint32_t defaultValue, uint32_t *) { return defaultValue; }

bool Base::SetBinary(const char *, const std::vector<uint8_t> &) { return false; }

bool Base::EnumKeys(std::vector<std::string> &) { return false; }

bool Base::EnumValues(std::vector<std::string> &) { return false; }

} // namespace ZyCommon::Storage
