#include "url/UrlString.h"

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
    m_dwScheme = URL_SCHEME_HTTP;
    std::string_view rest(url);
    if (StartsWithNoCase(url, "http://")) {
        rest.remove_prefix(7);
    } else if (StartsWithNoCase(url, "https://")) {
        m_dwScheme = URL_SCHEME_HTTPS;
        rest.remove_prefix(8);
    }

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

const char *CUrlString::GetFileName() const
{
    if (!m_bFileNameDone) {
        std::string_view name(m_strPath);
        name = name.substr(0, name.find('?'));
        const size_t slash = name.rfind('/');
        if (slash != std::string_view::npos)
            name.remove_prefix(slash + 1);
        m_strFileName.assign(name);
        m_bFileNameDone = true;
    }
    return m_strFileName.c_str();
}

const char *CUrlString::GetExtension() const
{
    if (!m_bExtensionDone) {
        GetFileName();
        const std::string &name = m_strFileName;
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot + 1 < name.size())
            m_strExtension.assign(name, dot + 1);
        else
            m_strExtension.clear();
        m_bExtensionDone = true;
    }
    return m_strExtension.c_str();
}
