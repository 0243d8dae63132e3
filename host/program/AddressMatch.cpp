/*
 * Parses client addresses and networks from text and tests whether a network holds an address or
 * another network. Addresses are reduced to bytes, highest first, and a v6 flag, so matching is a
 * comparison of leading bits. An IPv4 address written in mapped IPv6 form is stored as plain IPv4,
 * so both spellings match the same networks.
 */
#include "AddressMatch.h"

#include <cstring>

#include "ZyPort/Net.h"

namespace {

bool ParseIPv4(std::string_view text, uint8_t out[4])
{
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.')
                return false;
            text.remove_prefix(1);
        }
        size_t digits = 0;
        unsigned value = 0;
        // Reads up to four digits so that 1234 is seen as too long, while value stays far from
        // overflowing.
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
            value = value * 10 + static_cast<unsigned>(text[digits++] - '0');
        // No leading zeros: "010" reads as octal elsewhere.
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text[0] == '0'))
            return false;
        out[part] = static_cast<uint8_t>(value);
        text.remove_prefix(digits);
    }
    return text.empty();
}

bool SamePrefix(const uint8_t *a, const uint8_t *b, int bits)
{
    const int whole = bits / 8;
    if (std::memcmp(a, b, static_cast<size_t>(whole)) != 0)
        return false;
    const int rest = bits % 8;
    // Whole bytes are done here, before a[whole] is read; for 128 bits that would lie past the 16
    // bytes.
    if (rest == 0)
        return true;
    // For 20 bits, whole is 2 and rest is 4, so the mask 0xF0 compares the upper half of the third
    // byte.
    const auto mask = static_cast<uint8_t>(0xFF << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

} // namespace

bool ParseClientAddress(std::string_view text, ClientAddress &out)
{
    out = ClientAddress();
    if (text.empty() || text.size() > 64)
        return false;
    if (text.find(':') == std::string_view::npos)
        return ParseIPv4(text, out.bytes);
    const std::string copy(text);
    if (!ZyPort::ParseIPv6Literal(copy.c_str(), out.bytes))
        return false;
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(out.bytes, kMapped, sizeof kMapped) == 0) {
        std::memmove(out.bytes, out.bytes + 12, 4);
        std::memset(out.bytes + 4, 0, 12);
        return true;
    }
    out.v6 = true;
    return true;
}

bool ParseAddressNetwork(std::string_view text, AddressNetwork &out, std::string &error)
{
    out = AddressNetwork();
    const size_t slash = text.find('/');
    if (!ParseClientAddress(text.substr(0, slash), out.base)) {
        error = "'" + std::string(text) +
                "' is not an address or a network (10.1.0.0/16, 2001:db8::/32)";
        return false;
    }
    // The limit follows the stored form, so a mapped IPv4 base takes a prefix of at most 32.
    // Without a slash the network is the single address.
    const int bits = out.base.v6 ? 128 : 32;
    out.prefix = bits;
    if (slash == std::string_view::npos)
        return true;
    const std::string_view length = text.substr(slash + 1);
    int prefix = 0;
    bool digits = !length.empty() && length.size() <= 3;
    for (size_t i = 0; digits && i < length.size(); ++i) {
        digits = length[i] >= '0' && length[i] <= '9';
        prefix = prefix * 10 + (length[i] - '0');
    }
    if (!digits || prefix > bits) {
        error =
            "'" + std::string(text) + "' has no prefix length from 0 to " + std::to_string(bits);
        return false;
    }
    out.prefix = prefix;
    for (int bit = prefix; bit < bits; ++bit) {
        if ((out.base.bytes[bit / 8] & (0x80 >> (bit % 8))) == 0)
            continue;
        error = "'" + std::string(text) + "' has address bits set past its prefix length";
        return false;
    }
    return true;
}

bool AddressNetwork::Contains(const ClientAddress &address) const
{
    return address.v6 == base.v6 && SamePrefix(address.bytes, base.bytes, prefix);
}

bool AddressNetwork::Covers(const AddressNetwork &inner) const
{
    return inner.prefix >= prefix && Contains(inner.base);
}
