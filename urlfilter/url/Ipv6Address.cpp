/*
 * Turns IPv6 literals into one comparable text, and address bytes into the short text form. The
 * first overload hands the whole text to the second, which screens the chosen part, parses it to
 * 16 bytes and writes back 39 characters; each refusal comes before the text is touched.
 * AppendIPv6Text finds the longest zero run first, then prints the groups around it.
 */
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
    if (std::count(part.begin(), part.end(), ':') < 2)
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
        // Each group takes five bytes with its colon; the last starts at 35 and fills the array
        // without a terminator, so replace needs the size.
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

void AppendIPv6Text(std::string &out, const uint8_t bytes[16])
{
    uint16_t groups[8];
    for (int i = 0; i < 8; ++i)
        groups[i] = static_cast<uint16_t>((bytes[i * 2] << 8) | bytes[i * 2 + 1]);
    // The longest run of zero groups; a single one is not compressed.
    int bestStart = -1;
    // Starting at 1 makes a lone zero group lose the comparison below, which, being strict, also
    // keeps the first of equal runs.
    int bestLength = 1;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0)
            ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i == bestStart) {
            out.append("::");
            i += bestLength - 1;
            continue;
        }
        // The "::" already separates the group after it. Without a run the sum is 0, so every
        // group after the first gets its colon.
        if (i > 0 && i != bestStart + bestLength)
            out.push_back(':');
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (groups[i] >> shift) & 0xF;
            // The last digit is always written: 0x00a0 gives "a0" and a zero group "0".
            if (digit != 0 || started || shift == 0) {
                out.push_back(kHex[digit]);
                started = true;
            }
        }
    }
}
