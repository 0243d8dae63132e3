#include "Names.h"

#include <algorithm>
#include <cstring>

#include "Blanks.h"

namespace Zidarir {

namespace {

bool IsLabelChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Lower case, one leading and every trailing dot removed, checked label by label.
bool NormaliseDomain(std::string_view text, std::string &out, std::string &why)
{
    if (!text.empty() && text.front() == '.')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    out.clear();
    size_t label = 0;
    for (const char raw : text) {
        const char c = LowerAscii(raw);
        if (c == '.') {
            if (label == 0) {
                why = "empty label";
                return false;
            }
            label = 0;
        } else if (!IsLabelChar(c)) {
            why = "character not allowed in a domain";
            return false;
        } else if (++label > 63) {
            why = "label longer than 63 characters";
            return false;
        }
        out += c;
    }
    if (out.empty()) {
        why = "no name";
        return false;
    }
    if (out.size() > 253) {
        why = "name longer than 253 characters";
        return false;
    }
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

} // namespace

size_t LookupHost(std::string_view host, KeyBuffer &out)
{
    while (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    // No stored name is that long, but its parent domains may be listed.
    while (host.size() > kDbMaxKey) {
        const size_t dot = host.find('.');
        if (dot == std::string_view::npos)
            return 0;
        host.remove_prefix(dot + 1);
    }
    if (host.empty())
        return 0;
    for (size_t i = 0; i < host.size(); ++i)
        out[i] = LowerAscii(host[i]);
    out[host.size()] = '\0';
    return host.size();
}

std::string_view UrlKeyHost(std::string_view host)
{
    if (host.size() > 4 && host.substr(0, 4) == "www.")
        host.remove_prefix(4);
    return host;
}

bool IsBlankOrComment(std::string_view line)
{
    line = TrimBlanks(line);
    return line.empty() || line.front() == '#';
}

bool ParseDomainEntry(std::string_view line, std::string &key, std::string &why)
{
    line = TrimBlanks(line);
    if (!NormaliseDomain(line, key, why)) {
        why = "not a domain (" + why + ")";
        return false;
    }
    return true;
}

bool ParseUrlEntry(std::string_view line, std::string &key, std::string &why)
{
    line = TrimBlanks(line);
    if (StartsWithNoCase(line, "http://"))
        line.remove_prefix(7);
    else if (StartsWithNoCase(line, "https://"))
        line.remove_prefix(8);
    const size_t slash = line.find('/');
    std::string_view host = line.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? "" : line.substr(slash);
    if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string_view::npos) {
            why = "not a URL (bad port)";
            return false;
        }
        host = host.substr(0, colon);
    }
    std::string domain;
    if (!NormaliseDomain(host, domain, why)) {
        why = "not a URL (" + why + " in the host)";
        return false;
    }
    const std::string_view keyHost = UrlKeyHost(domain);
    if (path.find_first_of(" \t") != std::string_view::npos) {
        why = "not a URL (blank in the path)";
        return false;
    }
    KeyBuffer buffer;
    size_t length = keyHost.size();
    std::memcpy(buffer, keyHost.data(), length);
    if (!AppendPathSegments(path, buffer, length, [](size_t) {})) {
        why = "URL longer than 255 characters";
        return false;
    }
    key.assign(buffer, length);
    return true;
}

} // namespace Zidarir
