#include "url/PlainUrl.h"

#include <cstdint>
#include <optional>

#include "ZyPort/Net.h"
#include "url/Ipv6Address.h"
#include "url/NumericHost.h"
#include "url/UrlValidity.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Unreserved bytes (RFC 3986 2.3): their escapes name the same resource.
bool IsUnreserved(char c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// The byte that the escape at text[i] ("%XX") spells, when it is one that the
// plain form decodes: unreserved, or also '/' and '\' when slashes is set.
// Otherwise -1.
int DecodedEscape(std::string_view text, size_t i, bool slashes)
{
    if (text[i] != '%' || i + 2 >= text.size())
        return -1;
    const int high = UrlHexDigitValue(text[i + 1]);
    const int low = UrlHexDigitValue(text[i + 2]);
    if (high < 0 || low < 0)
        return -1;
    const char c = static_cast<char>((high << 4) | low);
    return IsUnreserved(c) || (slashes && (c == '/' || c == '\\')) ? c : -1;
}

bool EqualsNoCase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (LowerAscii(text[i]) != lower[i])
            return false;
    }
    return true;
}

struct SchemeRules {
    bool special;          // '\' is read as '/'
    std::string_view port; // the default port; empty without one
};

SchemeRules RulesOf(std::string_view scheme)
{
    static constexpr struct {
        std::string_view name;
        std::string_view port;
    } kSpecial[] = {{"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}, {"ftp", "21"}};
    for (const auto &s : kSpecial) {
        if (EqualsNoCase(scheme, s.name))
            return {true, s.port};
    }
    return {false, {}};
}

// A decimal port whose value is the default, leading zeros allowed.
bool IsDefaultPort(const SchemeRules &rules, std::string_view port)
{
    if (rules.port.empty())
        return false;
    while (port.size() > 1 && port.front() == '0')
        port.remove_prefix(1);
    return port == rules.port;
}

// A bracketed IPv6 literal in its RFC 5952 form, an IPv4-mapped one as its
// IPv4 address; false (nothing appended) when host is no such literal.
bool AppendBracketedAddress(std::string &out, std::string_view host)
{
    if (host.size() < 3 || host.front() != '[' || host.back() != ']')
        return false;
    const std::string literal(host.substr(1, host.size() - 2));
    // A zone or any escape stays as written (such a host is invalid anyway).
    if (literal.find('%') != std::string::npos)
        return false;
    uint8_t bytes[16];
    if (!ZyPort::ParseIPv6Literal(literal.c_str(), bytes))
        return false;
    static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    bool mapped = true;
    for (size_t i = 0; i < sizeof(kMapped); ++i)
        mapped = mapped && bytes[i] == kMapped[i];
    if (mapped) {
        AppendDottedDecimal(out, (uint32_t{bytes[12]} << 24) | (uint32_t{bytes[13]} << 16) |
                                     (uint32_t{bytes[14]} << 8) | bytes[15]);
        return true;
    }
    out.push_back('[');
    AppendIPv6Text(out, bytes);
    out.push_back(']');
    return true;
}

void AppendAuthority(std::string &out, const SchemeRules &rules, std::string_view authority)
{
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);

    // The last ':' separates the port, except inside a bracketed IPv6 literal.
    std::string_view host = authority;
    std::string_view port;
    bool hasColon = false;
    const size_t colon = host.rfind(':');
    if (colon != std::string_view::npos) {
        const bool insideBrackets = host[0] == '[' && colon > 0 && host[colon - 1] != ']';
        if (!insideBrackets) {
            port = host.substr(colon + 1);
            host = host.substr(0, colon);
            hasColon = true;
        }
    }
    if (host.find(':') != std::string_view::npos && host[0] != '[') {
        // A bare IPv6 literal: its last group is no port; only the user
        // information went.
        out.append(authority);
        return;
    }
    if (!AppendBracketedAddress(out, host)) {
        // Unreserved escapes decoded, one trailing dot gone; letter case stays.
        std::string name;
        name.reserve(host.size());
        for (size_t i = 0; i < host.size(); ++i) {
            const int decoded = DecodedEscape(host, i, false);
            name.push_back(decoded >= 0 ? static_cast<char>(decoded) : host[i]);
            i += decoded >= 0 ? 2 : 0;
        }
        if (name.size() > 1 && name.back() == '.')
            name.pop_back();
        const std::optional<uint32_t> address = ParseNumericHost(name);
        if (address)
            AppendDottedDecimal(out, *address);
        else
            out.append(name);
    }
    // An empty port is the default one for CUrlString as well.
    if (hasColon && !port.empty() && !IsDefaultPort(rules, port)) {
        out.push_back(':');
        out.append(port);
    }
}

// Removes the last segment and its '/' from out, down to from (RFC 3986 5.2.4 E).
void DropLastSegment(std::string &out, size_t from)
{
    const size_t slash = out.rfind('/');
    out.resize(slash == std::string::npos || slash < from ? from : slash);
}

// The path with the escapes of unreserved bytes, '/' and '\' decoded and, for
// a special scheme, every '\' made '/'.
std::string DecodedPath(std::string_view path, bool special)
{
    std::string decoded;
    decoded.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        const int escaped = DecodedEscape(path, i, true);
        char c = path[i];
        if (escaped >= 0) {
            c = static_cast<char>(escaped);
            i += 2;
        }
        decoded.push_back(special && c == '\\' ? '/' : c);
    }
    return decoded;
}

// Appends the path with runs of '/' made one and dot segments removed.
void AppendPath(std::string &out, std::string_view path)
{
    const size_t from = out.size();
    // Runs of '/' first: "a//../b" loses one segment, as the server reads it.
    size_t i = 0;
    while (i < path.size()) {
        // path[i] == '/' here, or i == 0 with a path that does not begin with '/'.
        size_t start = i;
        if (path[i] == '/') {
            while (i < path.size() && path[i] == '/')
                ++i;
            start = i;
        }
        const size_t end = path.find('/', start);
        const std::string_view segment = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const bool last = end == std::string_view::npos;
        if (segment == ".") {
            if (last)
                out.push_back('/');
        } else if (segment == "..") {
            DropLastSegment(out, from);
            if (last)
                out.push_back('/');
        } else {
            out.push_back('/');
            out.append(segment);
        }
        if (last)
            break;
        i = end;
    }
    if (out.size() == from && !path.empty())
        out.push_back('/');
}

// The first '/', '?' or '#' (or '\' for a special scheme) from a position on.
size_t FindAuthorityEnd(std::string_view url, size_t from, bool special)
{
    for (size_t i = from; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '/' || c == '?' || c == '#' || (special && c == '\\'))
            return i;
    }
    return std::string_view::npos;
}

// What a byte means to the cheap look of IsPlainAlready.
enum : uint8_t {
    kLookAny = 1,  // not plain wherever it stands: control bytes, '#', '\\'
    kLookHost = 2, // not plain in the host: '@', ':', '%', '['
    kLookPath = 4, // to be looked at in the path: '%', '/', '?'
};

struct LookTable {
    uint8_t of[256];
};

constexpr LookTable MakeLookTable()
{
    LookTable table{};
    for (int c = 0; c < 0x20; ++c)
        table.of[c] = kLookAny;
    table.of[static_cast<uint8_t>('#')] = kLookAny;
    table.of[static_cast<uint8_t>('\\')] = kLookAny;
    for (const char c : {'@', ':', '['})
        table.of[static_cast<uint8_t>(c)] = kLookHost;
    table.of[static_cast<uint8_t>('%')] = kLookHost | kLookPath;
    table.of[static_cast<uint8_t>('/')] = kLookPath;
    table.of[static_cast<uint8_t>('?')] = kLookPath;
    return table;
}

constexpr LookTable kLook = MakeLookTable();

uint8_t LookOf(char c) { return kLook.of[static_cast<uint8_t>(c)]; }

} // namespace

void MakePlainUrl(std::string_view url, std::string &plain)
{
    std::string kept;
    for (const char c : url) {
        if (IsDroppedUrlByte(c)) {
            for (const char k : url) {
                if (!IsDroppedUrlByte(k))
                    kept.push_back(k);
            }
            url = kept;
            break;
        }
    }
    plain.clear();
    const size_t schemeLength = UrlSchemeLength(url);
    if (schemeLength == 0) {
        plain.append(url);
        return;
    }
    const SchemeRules rules = RulesOf(url.substr(0, schemeLength));
    const size_t hostStart = schemeLength + 3;
    const size_t authorityEnd = FindAuthorityEnd(url, hostStart, rules.special);
    const std::string_view authority = url.substr(hostStart, authorityEnd - hostStart);
    plain.append(url.substr(0, hostStart));
    AppendAuthority(plain, rules, authority);
    if (authorityEnd == std::string_view::npos)
        return;

    std::string_view rest = url.substr(authorityEnd);
    rest = rest.substr(0, rest.find('#'));
    const size_t query = rest.find('?');
    AppendPath(plain, DecodedPath(rest.substr(0, query), rules.special));
    if (query != std::string_view::npos)
        plain.append(rest.substr(query));
}

bool IsPlainAlready(std::string_view url)
{
    const size_t schemeLength = UrlSchemeLength(url);
    size_t i = 0;
    const size_t size = url.size();
    if (schemeLength != 0) {
        // The host: not empty, no number (they all begin with a digit), no
        // trailing dot, no user information, port, escape or IPv6 literal.
        i = schemeLength + 3;
        const size_t hostStart = i;
        for (; i < size && url[i] != '/' && url[i] != '?'; ++i) {
            if (LookOf(url[i]) != 0)
                return false;
        }
        if (i == hostStart || IsAsciiDigit(url[hostStart]) || url[i - 1] == '.')
            return false;
        // The path up to the query: no escape, no "//", no segment that
        // begins with '.'.
        for (; i < size; ++i) {
            const char c = url[i];
            const uint8_t look = LookOf(c);
            if (look == 0)
                continue;
            if (c == '?')
                break;
            if (look & (kLookAny | kLookHost))
                return false;
            if (i + 1 < size && (url[i + 1] == '/' || url[i + 1] == '.'))
                return false;
        }
    }
    for (; i < size; ++i) {
        if (LookOf(url[i]) & kLookAny)
            return false;
    }
    return true;
}

std::string_view PlainExtension(std::string_view fileName)
{
    fileName = fileName.substr(0, fileName.find(';'));
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= fileName.size())
        return {};
    return fileName.substr(dot + 1);
}
