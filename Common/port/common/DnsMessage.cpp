// Reading TXT character strings out of record data, the same on both backends.
#include "common/DnsText.h"

namespace ZyPort {

bool SplitCharacterStrings(const uint8_t *data, size_t size, std::vector<std::string> &out)
{
    size_t at = 0;
    while (at < size) {
        const size_t length = data[at++];
        if (length > size - at)
            return false;
        out.emplace_back(reinterpret_cast<const char *>(data + at), length);
        at += length;
    }
    return true;
}

void NormaliseDnsName(std::string &name)
{
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    for (char &c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

} // namespace ZyPort
