/*
 * Turns a host written as a number into a 32-bit address, and such an address into dotted decimal
 * text. Parsing cuts the host at its dots, reads each part in its own base, then puts every part
 * but the last into one byte from the top down and lets the last fill what remains.
 */
#include "url/NumericHost.h"

namespace {

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// One part of a numeric host: 0x hexadecimal, leading 0 octal, else decimal.
std::optional<uint64_t> NumberPart(std::string_view part)
{
    unsigned base = 10;
    if (part.size() > 1 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        part.remove_prefix(2);
    } else if (part.size() > 1 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    // An empty part fails: an empty host, "1..2", a trailing dot or a bare "0x".
    if (part.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (const char c : part) {
        unsigned digit;
        if (IsAsciiDigit(c))
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
        // Checked after each digit, so value fits 32 bits before the next multiplication and the
        // 64-bit arithmetic cannot wrap.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<uint32_t> ParseNumericHost(std::string_view host)
{
    uint64_t parts[4];
    size_t count = 0;
    for (;;) {
        if (count == 4)
            return std::nullopt;
        const size_t dot = host.find('.');
        const std::optional<uint64_t> part = NumberPart(host.substr(0, dot));
        if (!part)
            return std::nullopt;
        parts[count++] = *part;
        if (dot == std::string_view::npos)
            break;
        host.remove_prefix(dot + 1);
    }
    uint64_t address = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 0xFF)
            return std::nullopt;
        address |= parts[i] << (24 - 8 * i);
    }
    const uint64_t last = parts[count - 1];
    // The limit shrinks by one byte for each earlier part: "10.1.515" has three parts, so the last
    // may reach 0xFFFF, and 515 (0x0203) gives 10.1.2.3.
    if (last > (0xFFFFFFFFull >> (8 * (count - 1))))
        return std::nullopt;
    return static_cast<uint32_t>(address | last);
}

void AppendDottedDecimal(std::string &out, uint32_t address)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint32_t value = (address >> shift) & 0xFF;
        char digits[3];
        size_t n = 0;
        // Runs at least once so that a zero byte gives "0"; the digits come lowest first and are
        // written out backwards.
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0)
            out.push_back(digits[--n]);
        if (shift != 0)
            out.push_back('.');
    }
}
