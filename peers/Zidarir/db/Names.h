// Host names and URL prefixes in the form the rating database stores them:
// lower case, no trailing dot; a URL prefix drops a leading "www." of its host
// and joins the non-empty path segments with "/" ("example.com/ads/big").
// The compiler and the lookup share these rules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "RatingDbFormat.h"

namespace Zidarir {

// A buffer for one key.
using KeyBuffer = char[kDbMaxKey + 1];

// A host as rated: lower case, trailing dots removed, and of a host longer
// than a key may be, its longest parent domain that fits. Its length, or 0
// when nothing is left.
size_t LookupHost(std::string_view host, KeyBuffer &out);

// The host part of a URL prefix key: a leading "www." dropped.
std::string_view UrlKeyHost(std::string_view host);

// Appends the lower-cased non-empty segments of a path (up to '?' or '#') to
// key, each after a "/". Calls boundary(length) after the host's "/" and after
// each segment. False when the key would grow longer than a key may be; the
// boundaries up to that point have been reported.
template <typename Boundary>
bool AppendPathSegments(std::string_view path, char *key, size_t &length, Boundary boundary);

// One line of a "domains" list: the key, or false with the reason.
bool ParseDomainEntry(std::string_view line, std::string &key, std::string &why);
// One line of a "urls" list ("host/path", optionally with "http://" or
// "https://" and a port): the key, or false with the reason.
bool ParseUrlEntry(std::string_view line, std::string &key, std::string &why);

// A list line that holds no entry: blank, or a comment starting with '#'.
bool IsBlankOrComment(std::string_view line);

inline char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

template <typename Boundary>
bool AppendPathSegments(std::string_view path, char *key, size_t &length, Boundary boundary)
{
    if (length + 1 > kDbMaxKey)
        return false;
    key[length++] = '/';
    boundary(length);
    bool segmentOpen = false;
    for (const char c : path) {
        if (c == '?' || c == '#')
            break;
        if (c == '/') {
            if (segmentOpen)
                boundary(length);
            segmentOpen = false;
            continue;
        }
        if (!segmentOpen && length > 0 && key[length - 1] != '/') {
            if (length + 1 > kDbMaxKey)
                return false;
            key[length++] = '/';
        }
        if (length + 1 > kDbMaxKey)
            return false;
        key[length++] = LowerAscii(c);
        segmentOpen = true;
    }
    if (segmentOpen)
        boundary(length);
    return true;
}

} // namespace Zidarir
