// The common URL in one walk. Nearly every URL a scan meets is ordinary: a
// scheme ("http://"), a host of plain name bytes up to a '/', a path without
// escapes, "//", dot segments, ';' or a byte that may lead an overlong UTF-8
// form (0xC0, 0xC1, 0xE0, 0xF0), a query, no fragment and no control byte. For
// such a URL one pass over its bytes answers what the validity check, the
// cheap look at the plain form, the split into site and path and the file
// name would each find on a walk of their own; any other URL is left to them.
#pragma once

#include <cstddef>
#include <string_view>

struct OrdinaryUrl {
    size_t hostStart; // after the first "://", which ends the scheme
    size_t siteEnd;   // the '/' that ends the host
    size_t fileStart; // the file name: after the last '/' before the query
    size_t fileEnd;   // the query's '?', or the end
    bool escaped;     // the query holds a '%' (nothing else may)
    bool capitals;    // the URL holds an ASCII capital letter

    // What CUrlString::FileNameOf(CUrlString::PathOf(url)) gives.
    std::string_view FileName(std::string_view url) const
    {
        return url.substr(fileStart, fileEnd - fileStart);
    }
};

// True, with the layout filled in, when url is ordinary; then IsValidUrl(url)
// and IsPlainAlready(url) hold, the bare form of url is url up to fileEnd,
// SplitSite(url) gives {hostStart, siteEnd}, the host holds no ':' and the
// site no '%'. False says only that url is not
// ordinary (the layout is then not usable): ask the functions themselves.
bool SurveyOrdinaryUrl(std::string_view url, OrdinaryUrl &layout);
