#include "url/PlainUrl.h"

#include <cstdint>
#include <optional>

#include "url/NumericHost.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The length of "scheme" in "scheme://...", or 0 when the text does not begin so.
size_t SchemeLength(std::string_view url)
{
    if (url.empty() || !IsAsciiLetter(url[0]))
        return 0;
    size_t i = 1;
    while (i < url.size() && (IsAsciiLetter(url[i]) || IsAsciiDigit(url[i]) || url[i] == '+' ||
                              url[i] == '-' || url[i] == '.'))
        ++i;
    return url.substr(i, 3) == "://" ? i : 0;
}

bool EqualsNoCase(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// A decimal port whose value is the scheme's default, leading zeros allowed.
bool IsDefaultPort(std::string_view scheme, std::string_view port)
{
    std::string_view expected;
    if (EqualsNoCase(scheme, "http"))
        expected = "80";
    else if (EqualsNoCase(scheme, "https"))
        expected = "443";
    else
        return false;
    while (port.size() > 1 && port.front() == '0')
        port.remove_prefix(1);
    return port == expected;
}

void AppendAuthority(std::string &out, std::string_view scheme, std::string_view authority)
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
    if (host.size() > 1 && host.back() == '.')
        host.remove_suffix(1);
    const std::optional<uint32_t> address = ParseNumericHost(host);
    if (address) {
        AppendDottedDecimal(out, *address);
    } else {
        out.append(host);
    }
    // An empty port is the default one for CUrlString as well.
    if (hasColon && !port.empty() && !IsDefaultPort(scheme, port)) {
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

// The first '/', '?' or '#' from a position on (find_first_of would ask memchr
// once for every byte it passes).
size_t FindAuthorityEnd(std::string_view url, size_t from)
{
    for (size_t i = from; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '/' || c == '?' || c == '#')
            return i;
    }
    return std::string_view::npos;
}

} // namespace

void MakePlainUrl(std::string_view url, std::string &plain)
{
    plain.clear();
    const size_t schemeLength = SchemeLength(url);
    if (schemeLength == 0) {
        plain.append(url);
        return;
    }
    const std::string_view scheme = url.substr(0, schemeLength);
    const size_t hostStart = schemeLength + 3;
    const size_t authorityEnd = FindAuthorityEnd(url, hostStart);
    const std::string_view authority = url.substr(hostStart, authorityEnd - hostStart);
    plain.append(url.substr(0, hostStart));
    AppendAuthority(plain, scheme, authority);
    if (authorityEnd == std::string_view::npos)
        return;

    std::string_view rest = url.substr(authorityEnd);
    rest = rest.substr(0, rest.find('#'));
    const size_t query = rest.find('?');
    AppendPath(plain, rest.substr(0, query));
    if (query != std::string_view::npos)
        plain.append(rest.substr(query));
}

std::string_view PlainExtension(std::string_view fileName)
{
    fileName = fileName.substr(0, fileName.find(';'));
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 >= fileName.size())
        return {};
    return fileName.substr(dot + 1);
}
