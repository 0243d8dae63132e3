#include "SafeSearch.h"

#include <algorithm>

#include "ZyPort/AsciiCase.h"
#include "ZyPort/HexDigit.h"

namespace {

// A query key as the engine reads it: percent escapes decoded once, '+' as
// a blank, in lower case.
std::string QueryKey(std::string_view key)
{
    std::string out;
    for (size_t i = 0; i < key.size(); ++i) {
        const int high =
            key[i] == '%' && i + 2 < key.size() ? ZyPort::HexDigitValue(key[i + 1]) : -1;
        const int low = high >= 0 ? ZyPort::HexDigitValue(key[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += key[i] == '+' ? ' ' : key[i];
        }
    }
    return ZyPort::AsciiLowerCopy(out);
}

// The query without any item whose key is `key`, then `key=value` added.
std::string WithParameter(std::string_view query, std::string_view parameter)
{
    const std::string key =
        ZyPort::AsciiLowerCopy(std::string(parameter.substr(0, parameter.find('='))));
    std::string out;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
        if (item.empty() || QueryKey(item.substr(0, item.find('='))) == key)
            continue;
        out.append(item).append("&");
    }
    return out.append(parameter);
}

// Where the host of a URL or CONNECT target lies.
struct HostSpan {
    size_t start = 0;
    size_t length = 0;
    bool connect = false; // host:port of a CONNECT
    size_t pathStart = 0; // of the URL's path, query or fragment (its size when none)
};

bool FindHost(std::string_view url, HostSpan &span)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        // host:port; an IPv6 literal is no engine's name.
        const size_t colon = url.rfind(':');
        if (colon == std::string_view::npos || colon == 0 || url.front() == '[' ||
            url.find_first_of("/?#@") != std::string_view::npos)
            return false;
        span = {0, colon, true, url.size()};
        return true;
    }
    const std::string_view name = url.substr(0, scheme);
    if (!ZyPort::EqualsNoCase(name, "http") && !ZyPort::EqualsNoCase(name, "https"))
        return false;
    const size_t authority = scheme + 3;
    const size_t end = std::min(url.find_first_of("/?#\\", authority), url.size());
    const std::string_view inner = url.substr(authority, end - authority);
    const size_t at = inner.rfind('@');
    const size_t host = at == std::string_view::npos ? 0 : at + 1;
    if (host < inner.size() && inner[host] == '[')
        return false;
    const size_t colon = inner.find(':', host);
    const size_t hostEnd = colon == std::string_view::npos ? inner.size() : colon;
    span = {authority + host, hostEnd - host, false, end};
    return true;
}

// The table's form of a requested host: lower case, one trailing dot dropped.
std::string LookupName(std::string_view host)
{
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    return ZyPort::AsciiLowerCopy(std::string(host));
}
} // namespace

bool SafeSearchTable::Rewrite(std::string_view url, const SafeSearchSettings &settings,
                              UrlRewrite &out) const
{
    if (!settings.Any())
        return false;
    HostSpan span;
    if (!FindHost(url, span))
        return false;
    const std::string_view host = url.substr(span.start, span.length);
    const auto found = m_engineOf.find(LookupName(host));
    if (found == m_engineOf.end())
        return false;
    const SafeSearchEngine &engine = m_engines[found->second];
    std::string_view target;
    if (engine.Video()) {
        if (settings.youtube == YouTubeLevel::Off)
            return false;
        target = settings.youtube == YouTubeLevel::Strict ? engine.strictName : engine.moderateName;
    } else {
        if (!settings.search)
            return false;
        if (span.connect || engine.parameter.empty())
            target = engine.safeName;
    }
    out.redirect = 0;
    out.reason = "safe search";
    if (!target.empty()) {
        out.url.assign(url.substr(0, span.start))
            .append(target)
            .append(url.substr(span.start + span.length));
        out.words = "safe search: " + std::string(host) + " -> " + std::string(target);
        return true;
    }
    // A URL of a search engine: its parameter, in the query before any fragment.
    const std::string_view rest = url.substr(span.pathStart);
    const size_t hash = rest.find('#');
    const std::string_view beforeHash = rest.substr(0, hash);
    const size_t question = beforeHash.find('?');
    const std::string_view path = beforeHash.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : beforeHash.substr(question + 1);
    out.url.assign(url.substr(0, span.pathStart));
    out.url.append(path.empty() ? "/" : path)
        .append("?")
        .append(WithParameter(query, engine.parameter));
    if (hash != std::string_view::npos)
        out.url.append(rest.substr(hash));
    out.words = "safe search: " + std::string(host) + " + " + engine.parameter;
    return true;
}
