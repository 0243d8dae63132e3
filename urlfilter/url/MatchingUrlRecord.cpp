#include "url/MatchingUrlRecord.h"

#include <new>
#include <string>
#include <string_view>

#include "url/Ipv6Address.h"
#include "url/MatchingUrlText.h"

CMatchingUrlRecord::CMatchingUrlRecord() = default;

CMatchingUrlRecord::~CMatchingUrlRecord() = default;

bool CMatchingUrlRecord::Parse(const char *entry)
{
    return entry != nullptr && Parse(std::string_view(entry));
}

bool CMatchingUrlRecord::Parse(std::string_view text)
{
    if (text.empty())
        return false;
    try {
        // The entry stays escaped here: decoding happens piece by piece when
        // the patterns are compiled, after the split at '*'.
        const auto [hostStart, slash] = SplitSite(text);

        std::string site;
        std::string_view path;
        size_t hostLength;
        if (slash != std::string_view::npos) {
            site.assign(text.substr(0, slash));
            hostLength = slash - hostStart;
            path = text.substr(slash);
        } else {
            site.assign(text);
            hostLength = text.size() - hostStart;
            if (text.back() == '*') {
                // "http://shop.example*": the site goes on, and so may the path.
                path = "*";
                if (hostLength > 0)
                    --hostLength;
            } else {
                path = "/";
            }
        }
        // Only the host is rewritten; a final '*' stays at the end of the site.
        NormalizeIPv6Address(site, hostStart, hostLength);

        return m_siteMatch.SetPattern(site) && m_pathMatch.SetPattern(path);
    } catch (const std::bad_alloc &) {
        return false;
    }
}
