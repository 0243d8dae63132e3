#include "RequestLine.h"

#include "url/UrlUnescape.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::string_view NextWord(std::string_view &rest)
{
    size_t start = 0;
    while (start < rest.size() && IsBlank(rest[start]))
        ++start;
    size_t end = start;
    while (end < rest.size() && !IsBlank(rest[end]))
        ++end;
    const std::string_view word = rest.substr(start, end - start);
    rest.remove_prefix(end);
    return word;
}

} // namespace

SquidRequest SplitSquidLine(std::string_view line, bool unescape)
{
    SquidRequest request;
    std::string_view rest = line;
    std::string_view first = NextWord(rest);
    if (IsDigits(first)) {
        request.channel = std::string(first) + " ";
        first = NextWord(rest);
    }
    if (unescape)
        AppendUrlUnescaped(request.url, first);
    else
        request.url = first;
    return request;
}

std::string JudgedUrl(std::string_view url)
{
    if (url.find('/') != std::string_view::npos || url.find('?') != std::string_view::npos)
        return std::string(url);
    const size_t colon = url.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || !IsDigits(url.substr(colon + 1)) ||
        url.size() - colon - 1 > 5)
        return std::string(url);
    const std::string_view host = url.substr(0, colon);
    // A bare IPv6 address has more colons and must be bracketed.
    if (host.find(':') != std::string_view::npos && host.front() != '[')
        return std::string(url);
    const std::string_view port = url.substr(colon + 1);
    if (port == "443")
        return "https://" + std::string(host) + "/";
    return "https://" + std::string(host) + ":" + std::string(port) + "/";
}
