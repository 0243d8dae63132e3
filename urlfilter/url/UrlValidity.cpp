#include "url/UrlValidity.h"

#include <string>

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A byte that a host may not hold once decoded.
bool IsForbiddenHostByte(unsigned char c)
{
    return IsControlByte(c) || c == ' ' || c == '\\' || c == '/' || c == '%' || c == '@';
}

// Host and port (after the last '@' of the authority), decoded one escape at a time.
bool IsValidHostPort(std::string_view hostPort)
{
    for (size_t i = 0; i < hostPort.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(hostPort[i]);
        if (c == '%' && i + 2 < hostPort.size()) {
            const int high = UrlHexDigitValue(hostPort[i + 1]);
            const int low = UrlHexDigitValue(hostPort[i + 2]);
            if (high >= 0 && low >= 0) {
                c = static_cast<unsigned char>((high << 4) | low);
                i += 2;
            }
        }
        if (IsForbiddenHostByte(c))
            return false;
    }
    return true;
}

} // namespace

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
    bool dropped = false;
    for (const char c : url) {
        if (IsDroppedUrlByte(c))
            dropped = true;
        else if (IsControlByte(static_cast<unsigned char>(c)))
            return false;
    }
    std::string kept;
    if (dropped) {
        kept.reserve(url.size());
        for (const char c : url) {
            if (!IsDroppedUrlByte(c))
                kept.push_back(c);
        }
        url = kept;
    }

    const size_t separator = url.find("://");
    const size_t start = separator == std::string_view::npos ? 0 : separator + 3;
    const size_t end = url.find_first_of("/?#", start);
    const std::string_view authority =
        url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (authority.find('\\') != std::string_view::npos)
        return false;
    const size_t at = authority.rfind('@');
    return IsValidHostPort(at == std::string_view::npos ? authority : authority.substr(at + 1));
}
