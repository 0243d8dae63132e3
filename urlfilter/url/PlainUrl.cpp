#include "url/PlainUrl.h"

#include <cstdint>
#include <optional>

#include "ZyPort/Net.h"
#include "url/Ipv6Address.h"
#include "url/MatchingUrlText.h"
#include "url/NumericHost.h"
#include "url/UrlUnescape.h"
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
    bool special;          // '\\' is read as '/'
    std::string_view port; // the default port; empty without one
};

SchemeRules RulesOf(std::string_view scheme)
{
    static constexpr struct {
        std::string_view name;
        std::string_view port;
    } kDefaults[] = {{"http", "80"}, {"https", "443"}, {"ws", "80"}, {"wss", "443"}, {"ftp", "21"}};
    if (!IsSpecialUrlScheme(scheme))
        return {false, {}};
    for (const auto &s : kDefaults) {
        if (EqualsNoCase(scheme, s.name))
            return {true, s.port};
    }
    return {true, {}};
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
    // A zone stays as written (such a host is invalid anyway); the caller
    // has decoded the escapes.
    if (literal.find('%') != std::string::npos || literal.find('\0') != std::string::npos)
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

// Host and port of an authority without user information: the last ':'
// separates the port, except inside a bracketed IPv6 literal.
struct HostPort {
    std::string_view host;
    std::string_view port;
    bool hasColon;
};

HostPort SplitHostPort(std::string_view authority)
{
    const size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
        const bool insideBrackets = authority[0] == '[' && colon > 0 && authority[colon - 1] != ']';
        if (!insideBrackets)
            return {authority.substr(0, colon), authority.substr(colon + 1), true};
    }
    return {authority, {}, false};
}

void AppendPort(std::string &out, const SchemeRules &rules, const HostPort &split)
{
    // An empty port is the default one for CUrlString as well.
    if (split.hasColon && !split.port.empty() && !IsDefaultPort(rules, split.port)) {
        out.push_back(':');
        out.append(split.port);
    }
}

// Appends the plain form of authority; true when its host was a bracketed IPv6
// literal that the plain form rewrote.
bool AppendAuthority(std::string &out, const SchemeRules &rules, std::string_view authority)
{
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // A bracketed literal may come escaped ("%5B::1%5D", as Squid hands it to
    // its helpers, or "[::%31]"): it is read decoded.
    if (authority.find('%') != std::string_view::npos) {
        std::string decoded;
        AppendUrlUnescaped(decoded, authority);
        if (!decoded.empty() && decoded[0] == '[') {
            const HostPort split = SplitHostPort(decoded);
            if (AppendBracketedAddress(out, split.host)) {
                AppendPort(out, rules, split);
                return true;
            }
        }
    }

    const HostPort split = SplitHostPort(authority);
    const std::string_view host = split.host;
    if (host.find(':') != std::string_view::npos && host[0] != '[') {
        // A bare IPv6 literal: its last group is no port; only the user
        // information went.
        out.append(authority);
        return false;
    }
    const bool bracketed = AppendBracketedAddress(out, host);
    if (!bracketed) {
        // Unreserved escapes decoded, trailing dots gone; letter case stays.
        std::string name;
        name.reserve(host.size());
        for (size_t i = 0; i < host.size(); ++i) {
            const int escaped = DecodedEscape(host, i, false);
            name.push_back(escaped >= 0 ? static_cast<char>(escaped) : host[i]);
            i += escaped >= 0 ? 2 : 0;
        }
        while (name.size() > 1 && name.back() == '.')
            name.pop_back();
        const std::optional<uint32_t> address = ParseNumericHost(name);
        if (address)
            AppendDottedDecimal(out, *address);
        else
            out.append(name);
    }
    AppendPort(out, rules, split);
    return bracketed;
}

// Removes the last segment and its '/' from out, down to from (RFC 3986 5.2.4 E).
void DropLastSegment(std::string &out, size_t from)
{
    const size_t slash = out.rfind('/');
    out.resize(slash == std::string::npos || slash < from ? from : slash);
}

// The byte at text[i], escaped ("%XX") or raw, and how many bytes spell it.
struct SpelledByte {
    uint8_t value;
    size_t length;
};

SpelledByte ByteAt(std::string_view text, size_t i)
{
    if (text[i] == '%' && i + 2 < text.size()) {
        const int high = UrlHexDigitValue(text[i + 1]);
        const int low = UrlHexDigitValue(text[i + 2]);
        if (high >= 0 && low >= 0)
            return {static_cast<uint8_t>((high << 4) | low), 3};
    }
    return {static_cast<uint8_t>(text[i]), 1};
}

// An overlong UTF-8 form of an ASCII byte at text[i] ("%C0%AE" for '.'), each
// of its bytes escaped or raw, as servers that decode UTF-8 loosely read it:
// its value, and the length of its spelling; length 0 when there is none.
SpelledByte OverlongAsciiAt(std::string_view text, size_t i)
{
    const SpelledByte lead = ByteAt(text, i);
    size_t count = 0;
    uint32_t value = 0;
    if (lead.value == 0xC0 || lead.value == 0xC1) {
        count = 1;
        value = lead.value & 0x1F;
    } else if (lead.value == 0xE0) {
        count = 2;
        value = 0;
    } else if (lead.value == 0xF0) {
        count = 3;
        value = 0;
    } else {
        return {0, 0};
    }
    size_t at = i + lead.length;
    for (size_t k = 0; k < count; ++k) {
        if (at >= text.size())
            return {0, 0};
        const SpelledByte next = ByteAt(text, at);
        if ((next.value & 0xC0) != 0x80)
            return {0, 0};
        value = (value << 6) | (next.value & 0x3F);
        at += next.length;
    }
    if (value >= 0x80)
        return {0, 0};
    return {static_cast<uint8_t>(value), at - i};
}

void AppendEscape(std::string &out, uint8_t c)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0x0F]);
}

// The path with the escapes of unreserved bytes, '/' and '\' decoded and, for
// a special scheme, every '\' made '/'. With overlong set, an overlong form
// of an ASCII byte is read as that byte (decoded as its escape would be,
// otherwise written as its plain escape).
std::string DecodedPath(std::string_view path, bool special, bool overlong)
{
    std::string decoded;
    decoded.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        const int escaped = DecodedEscape(path, i, true);
        if (escaped >= 0) {
            c = static_cast<char>(escaped);
            i += 2;
        } else if (overlong) {
            const SpelledByte ascii = OverlongAsciiAt(path, i);
            if (ascii.length != 0) {
                i += ascii.length - 1;
                c = static_cast<char>(ascii.value);
                if (!IsUnreserved(c) && c != '/' && c != '\\') {
                    AppendEscape(decoded, ascii.value);
                    continue;
                }
            }
        }
        decoded.push_back(special && c == '\\' ? '/' : c);
    }
    return decoded;
}

// Appends the path with runs of '/' made one and dot segments removed; with
// parameters set, each segment first loses its parameters (from a ';' on), as
// servlet containers read them, so that "..;" is a dot segment too.
void AppendPath(std::string &out, std::string_view path, bool parameters)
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
        std::string_view segment = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (parameters && !segment.empty()) {
            segment = segment.substr(0, segment.find(';'));
            // ";a=b" alone: the segment is gone, as in a run of '/'.
            if (segment.empty() && end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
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

// Where a fragment may start from a position on: the first '#', or "%23",
// the form in which Squid hands a raw '#' to its helpers (while it forwards
// the '#' itself, which the origin reads as the start of a fragment).
size_t FindFragment(std::string_view url, size_t from)
{
    for (size_t i = from; i < url.size(); ++i) {
        if (url[i] == '#' ||
            (url[i] == '%' && i + 2 < url.size() && url[i + 1] == '2' && url[i + 2] == '3'))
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

namespace {

// The plain form, or with bare set the bare form, of url into out.
void MakeUrlForm(std::string_view url, std::string &out, bool bare)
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
    out.clear();
    const size_t schemeLength = UrlSchemeLength(url);
    if (schemeLength == 0) {
        out.append(url);
        return;
    }
    const SchemeRules rules = RulesOf(url.substr(0, schemeLength));
    const size_t hostStart = schemeLength + 3;
    if (bare)
        url = url.substr(0, FindFragment(url, hostStart));
    const size_t authorityEnd = FindAuthorityEnd(url, hostStart, rules.special);
    const std::string_view authority = url.substr(hostStart, authorityEnd - hostStart);
    out.append(url.substr(0, hostStart));
    AppendAuthority(out, rules, authority);
    if (authorityEnd == std::string_view::npos)
        return;

    std::string_view rest = url.substr(authorityEnd);
    rest = rest.substr(0, rest.find('#'));
    const size_t query = rest.find('?');
    AppendPath(out, DecodedPath(rest.substr(0, query), rules.special, bare), bare);
    if (query != std::string_view::npos && !bare)
        out.append(rest.substr(query));
}

} // namespace

void MakePlainUrl(std::string_view url, std::string &plain) { MakeUrlForm(url, plain, false); }

void MakeBareUrl(std::string_view url, std::string &bare) { MakeUrlForm(url, bare, true); }

bool PlainAddressEntry(std::string_view entry, std::string &bracketed, std::string &bare)
{
    bracketed.clear();
    bare.clear();
    const auto [hostStart, slash] = SplitSite(entry);
    size_t authorityEnd = slash == std::string_view::npos ? entry.size() : slash;
    // "http://[::1]*": the final '*' belongs to the site, not to the host.
    if (slash == std::string_view::npos && authorityEnd > hostStart && entry.back() == '*')
        --authorityEnd;
    const std::string_view authority = entry.substr(hostStart, authorityEnd - hostStart);
    // Only a host that is, or is escaped as, a bracketed literal.
    if (authority.find('[') == std::string_view::npos &&
        authority.find("%5") == std::string_view::npos)
        return false;
    const size_t schemeLength = UrlSchemeLength(entry);
    const SchemeRules rules = schemeLength != 0 && schemeLength + 3 == hostStart
                                  ? RulesOf(entry.substr(0, schemeLength))
                                  : SchemeRules{false, {}};
    std::string plain;
    if (!AppendAuthority(plain, rules, authority))
        return false;
    const std::string_view head = entry.substr(0, hostStart);
    const std::string_view rest = entry.substr(authorityEnd);
    if (plain != authority)
        bracketed.append(head).append(plain).append(rest);
    // Without a port, also the literal without brackets, which the record
    // writes in its fixed form.
    if (plain.size() > 2 && plain.front() == '[' && plain.back() == ']')
        bare.append(head).append(std::string_view(plain).substr(1, plain.size() - 2)).append(rest);
    return !bracketed.empty() || !bare.empty();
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
        for (; i < size; ++i) {
            const uint8_t look = LookOf(url[i]);
            if (look == 0)
                continue;
            if (look == kLookPath) // '/' or '?' ends the host
                break;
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
