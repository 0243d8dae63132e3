// A URL under test, normalised into the site and the path that list entries
// are matched against.
#pragma once

#include <string>
#include <string_view>

#include "url/OrdinaryUrl.h"

class CMatchingUrl {
public:
    CMatchingUrl();
    virtual ~CMatchingUrl();

    // Site: from the start up to the first '/' after the first "://" (or after
    // the start without one), scheme and port included. Path: from that '/' to
    // the end, query included; "/" without one. Both percent-decoded and ASCII
    // lower-cased, with a bare IPv6 host in its fixed form. False for a null URL
    // or when memory runs out (site and path are then not usable).
    bool Parse(const char *url);
    // The same for a text whose length is known.
    bool Parse(std::string_view url);
    // The same for an ordinary URL, laid out by SurveyOrdinaryUrl: the split is
    // known, and only the query may need decoding.
    bool Parse(std::string_view url, const OrdinaryUrl &layout);

    const std::string &GetSite() const { return m_strSite; }
    const std::string &GetPath() const { return m_strPath; }

private:
    std::string m_strSite;
    std::string m_strPath;
};
