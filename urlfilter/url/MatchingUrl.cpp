#include "url/MatchingUrl.h"

#include <new>
#include <string_view>

#include "url/Ipv6Address.h"
#include "url/MatchingUrlText.h"
#include "url/UrlUnescape.h"

CMatchingUrl::CMatchingUrl() = default;

CMatchingUrl::~CMatchingUrl() = default;

bool CMatchingUrl::Parse(const char *url) { return url != nullptr && Parse(std::string_view(url)); }

bool CMatchingUrl::Parse(std::string_view text)
{
    try {
        const auto [hostStart, slash] = SplitSite(text);
        const std::string_view site = text.substr(0, slash);

        // The scheme prefix is decoded on its own so that the host is found at
        // its decoded offset. No escape spans the boundary: it follows "://".
        m_strSite.clear();
        m_strSite.reserve(site.size());
        AppendUrlUnescaped(m_strSite, site.substr(0, hostStart));
        const size_t decodedHostStart = m_strSite.size();
        AppendUrlUnescaped(m_strSite, site.substr(hostStart));

        m_strPath.clear();
        if (slash == std::string_view::npos)
            m_strPath.assign(1, '/');
        else
            AppendUrlUnescaped(m_strPath, text.substr(slash));

        NormalizeIPv6Address(m_strSite, decodedHostStart, std::string::npos);
        FoldAsciiCase(m_strSite);
        FoldAsciiCase(m_strPath);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool CMatchingUrl::Parse(std::string_view text, const OrdinaryUrl &layout)
{
    try {
        // The site holds no escape and its host no ':' (so no IPv6 literal).
        m_strSite.assign(text.substr(0, layout.siteEnd));
        const std::string_view path = text.substr(layout.siteEnd);
        if (layout.escaped) {
            m_strPath.clear();
            AppendUrlUnescaped(m_strPath, path);
        } else {
            m_strPath.assign(path);
        }
        // A decoded escape may be a capital letter.
        if (layout.capitals)
            FoldAsciiCase(m_strSite);
        if (layout.capitals || layout.escaped)
            FoldAsciiCase(m_strPath);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}
