// The rules that URLs under test and list entries share: where the site ends,
// and how letters are folded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ZyPort/AsciiCase.h"

struct SiteSplit {
    size_t hostStart; // after the first "://" anywhere, else 0
    size_t siteEnd;   // the first '/' from hostStart on, else npos
};

// The first "://" anywhere starts the host, even one inside a query, so a URL
// and an entry written alike are always cut alike.
inline SiteSplit SplitSite(std::string_view text)
{
    const size_t separator = text.find("://");
    const size_t hostStart = separator == std::string_view::npos ? 0 : separator + 3;
    return {hostStart, text.find('/', hostStart)};
}

// ASCII only: 'A'-'Z' become 'a'-'z' and every other byte stays as it is.

inline void FoldAsciiCase(std::string &text, size_t from = 0)
{
    ZyPort::AsciiLowerInPlace(text, from);
}
