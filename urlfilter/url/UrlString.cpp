#include "url/UrlString.h"

#include <cstdint>
#include <string_view>

#include "ZyPort/AsciiCase.h"

namespace {

// ASCII-only, case-insensitive "text begins with prefix"; prefix is lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (ZyPort::AsciiLower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

// The text after a leading "http://" or "https://", and the scheme it names.
std::string_view AfterScheme(std::string_view url, uint32_t &scheme)
{
    scheme = URL_SCHEME_HTTP;
    if (StartsWithNoCase(url, "http://"))
        return url.substr(7);
    if (StartsWithNoCase(url, "https://")) {
        scheme = URL_SCHEME_HTTPS;
        return url.substr(8);
    }
    return url;
}

} // namespace

CUrlString::CUrlString(const char *url) { SetUrl(url); }

CUrlString::~CUrlString() = default;

void CUrlString::SetUrl(const char *url)
{
    if (url != nullptr)
        SetUrl(std::string_view(url));
}

void CUrlString::SetUrl(std::string_view url)
{
    const std::string_view rest = AfterScheme(url, m_dwScheme);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        m_strHost.assign(rest);
        m_strPath.assign("/");
    } else {
        m_strHost.assign(rest.substr(0, slash));
        m_strPath.assign(rest.substr(slash));
    }
    m_strPort.clear();

    // The last ':' separates the port, except inside a bracketed IPv6 literal
    // ("[::1]" has colons but no port; "[::1]:8080" has one after the ']').
    const size_t colon = m_strHost.rfind(':');
    if (colon != std::string::npos) {
        const bool insideBrackets = m_strHost[0] == '[' && colon > 0 && m_strHost[colon - 1] != ']';
        if (!insideBrackets) {
            if (colon + 1 < m_strHost.size())
                m_strPort.assign(m_strHost, colon + 1);
            m_strHost.resize(colon);
        }
    }
    if (m_strPort.empty())
        m_strPort.assign(m_dwScheme == URL_SCHEME_HTTPS ? "443" : "80");

    m_strFileName.clear();
    m_strExtension.clear();
    m_bFileNameDone = false;
    m_bExtensionDone = false;
}

std::string_view CUrlString::PathOf(std::string_view url)
{
    uint32_t scheme = URL_SCHEME_HTTP;
    const std::string_view rest = AfterScheme(url, scheme);
    const size_t slash = rest.find('/');
    return slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
}

std::string_view CUrlString::FileNameOf(std::string_view path)
{
    std::string_view name = path.substr(0, path.find('?'));
    const size_t slash = name.rfind('/');
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    return name;
}

std::string_view CUrlString::ExtensionOf(std::string_view fileName)
{
    const size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && dot + 1 < fileName.size())
        return fileName.substr(dot + 1);
    return {};
}

const char *CUrlString::GetFileName() const
{
    if (!m_bFileNameDone) {
        m_strFileName.assign(FileNameOf(m_strPath));
        m_bFileNameDone = true;
    }
    return m_strFileName.c_str();
}

const char *CUrlString::GetExtension() const
{
    if (!m_bExtensionDone) {
        m_strExtension.assign(ExtensionOf(GetFileName()));
        m_bExtensionDone = true;
    }
    return m_strExtension.c_str();
}
