#include "url/Ipv6Address.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "ZyPort/Net.h"

bool NormalizeIPv6Address(std::string &text)
{
    return NormalizeIPv6Address(text, 0, std::string::npos);
}

bool NormalizeIPv6Address(std::string &text, size_t pos, size_t count)
{
    if (pos > text.size())
        return false;
    const std::string_view part = std::string_view(text).substr(pos, count);
    // Names and host:port never reach the resolver.
    const size_t colon = part.find(':');
    if (colon == std::string_view::npos || part.find(':', colon + 1) == std::string_view::npos)
        return false;
    // The resolver reads a terminated copy; a zero byte inside would cut the
    // text short and let a longer text pass as the address in front of it.
    if (part.find('\0') != std::string_view::npos)
        return false;

    const std::string literal(part);
    uint8_t bytes[16];
    if (!ZyPort::ParseIPv6Literal(literal.c_str(), bytes))
        return false;

    static constexpr char kHex[] = "0123456789abcdef";
    char fixed[39];
    for (int group = 0; group < 8; ++group) {
        char *out = fixed + group * 5;
        const uint8_t high = bytes[group * 2];
        const uint8_t low = bytes[group * 2 + 1];
        out[0] = kHex[high >> 4];
        out[1] = kHex[high & 0x0F];
        out[2] = kHex[low >> 4];
        out[3] = kHex[low & 0x0F];
        if (group < 7)
            out[4] = ':';
    }
    text.replace(pos, part.size(), fixed, sizeof(fixed));
    return true;
}
