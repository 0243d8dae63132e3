#include "url/UrlValidity.h"

#include <cstdint>
#include <string>

#include "ZyPort/WordBytes.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A byte that a host may not hold once decoded.
constexpr bool IsForbiddenHostByte(unsigned char c)
{
    return IsControlByte(c) || c == ' ' || c == '\\' || c == '/' || c == '%' || c == '@';
}

// Whether one of the eight bytes of word is below 0x20 or is 0x7F.
bool HasControlByte(uint64_t word)
{
    return (ZyPort::BytesBelow(word, 0x20) | ZyPort::BytesEqual(word, 0x7F)) != 0;
}

// Whether text holds a control byte at all: eight bytes at a time, since
// nearly every URL holds none.
bool HasControlBytes(std::string_view text)
{
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        if (HasControlByte(ZyPort::LoadWord(text, i)))
            return true;
    }
    for (; i < text.size(); ++i) {
        if (IsControlByte(static_cast<unsigned char>(text[i])))
            return true;
    }
    return false;
}

// What a byte means in the authority; most bytes mean nothing.
enum : uint8_t {
    kAuthorityEnd = 1, // '/', '?', '#'
    kAuthorityBad = 2, // a raw '\\': never in a valid authority
    kAuthorityAt = 3,  // '@': what went before was user information
    kAuthorityEscape = 4,
    kAuthorityNoHost = 5, // a byte that a host may not hold
};

struct AuthorityTable {
    uint8_t of[256];
};

constexpr AuthorityTable MakeAuthorityTable()
{
    AuthorityTable table{};
    for (int c = 0; c < 256; ++c) {
        if (IsForbiddenHostByte(static_cast<unsigned char>(c)))
            table.of[c] = kAuthorityNoHost;
    }
    table.of[static_cast<uint8_t>('/')] = kAuthorityEnd;
    table.of[static_cast<uint8_t>('?')] = kAuthorityEnd;
    table.of[static_cast<uint8_t>('#')] = kAuthorityEnd;
    table.of[static_cast<uint8_t>('\\')] = kAuthorityBad;
    table.of[static_cast<uint8_t>('@')] = kAuthorityAt;
    table.of[static_cast<uint8_t>('%')] = kAuthorityEscape;
    return table;
}

constexpr AuthorityTable kAuthority = MakeAuthorityTable();

// Whether an '@' follows the '\\' at url[i] in the raw authority (up to the
// first '/', '?' or '#').
bool HasUserInformationAfter(std::string_view url, size_t i)
{
    for (; i < url.size(); ++i) {
        const uint8_t kind = kAuthority.of[static_cast<unsigned char>(url[i])];
        if (kind == kAuthorityEnd)
            return false;
        if (kind == kAuthorityAt)
            return true;
    }
    return false;
}

// The authority from start on, up to the first '/', '?' or '#' (or '\\' when
// special): no raw '\\', and after its last '@', decoded one escape at a
// time, no forbidden byte.
bool IsValidAuthority(std::string_view url, size_t start, bool special)
{
    bool hostValid = true;
    for (size_t i = start; i < url.size(); ++i) {
        const uint8_t kind = kAuthority.of[static_cast<unsigned char>(url[i])];
        if (kind == 0)
            continue;
        if (kind == kAuthorityEnd)
            break;
        if (kind == kAuthorityBad) {
            if (special && !HasUserInformationAfter(url, i))
                break;
            return false;
        }
        if (kind == kAuthorityAt) {
            hostValid = true;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (kind == kAuthorityEscape && i + 2 < url.size()) {
            const int high = UrlHexDigitValue(url[i + 1]);
            const int low = UrlHexDigitValue(url[i + 2]);
            if (high >= 0 && low >= 0) {
                c = static_cast<unsigned char>((high << 4) | low);
                i += 2;
            }
        }
        if (IsForbiddenHostByte(c))
            hostValid = false;
    }
    return hostValid;
}

} // namespace

bool IsSpecialUrlScheme(std::string_view scheme)
{
    static constexpr std::string_view kSpecial[] = {"http", "https", "ws", "wss", "ftp"};
    for (const std::string_view name : kSpecial) {
        if (scheme.size() != name.size())
            continue;
        size_t i = 0;
        while (i < name.size() && (scheme[i] | 0x20) == name[i])
            ++i;
        if (i == name.size())
            return true;
    }
    return false;
}

size_t UrlSchemeLength(std::string_view url)
{
    if (url.empty() || !IsAsciiLetter(url[0]))
        return 0;
    size_t i = 1;
    while (i < url.size() && (IsAsciiLetter(url[i]) || (url[i] >= '0' && url[i] <= '9') ||
                              url[i] == '+' || url[i] == '-' || url[i] == '.'))
        ++i;
    return url.substr(i, 3) == "://" ? i : 0;
}

bool IsValidUrl(std::string_view url)
{
    std::string kept;
    if (HasControlBytes(url)) {
        for (const char c : url) {
            if (IsControlByte(static_cast<unsigned char>(c)) && !IsDroppedUrlByte(c))
                return false;
        }
        kept.reserve(url.size());
        for (const char c : url) {
            if (!IsDroppedUrlByte(c))
                kept.push_back(c);
        }
        url = kept;
    }
    const size_t separator = url.find("://");
    const size_t schemeLength = UrlSchemeLength(url);
    const bool special = schemeLength != 0 && schemeLength == separator &&
                         IsSpecialUrlScheme(url.substr(0, separator));
    return IsValidAuthority(url, separator == std::string_view::npos ? 0 : separator + 3, special);
}

bool HasBackslashAuthority(std::string_view url)
{
    const size_t schemeLength = UrlSchemeLength(url);
    if (schemeLength == 0 || !IsSpecialUrlScheme(url.substr(0, schemeLength)))
        return false;
    for (size_t i = schemeLength + 3; i < url.size(); ++i) {
        const uint8_t kind = kAuthority.of[static_cast<unsigned char>(url[i])];
        if (kind == kAuthorityEnd)
            return false;
        if (kind == kAuthorityBad)
            return true;
    }
    return false;
}
