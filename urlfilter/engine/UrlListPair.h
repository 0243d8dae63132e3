// The whitelist and the blacklist in force. A load compiles both aside and puts
// them in place as one immutable unit; a scan holds a reference to the pair it
// asks, so a reload never changes a list under a question and never waits for one.
#pragma once

#include <string_view>

#include "url/MatchingUrlList.h"

class CUrlListPair {
public:
    CUrlListPair() = default;
    virtual ~CUrlListPair() = default;
    CUrlListPair(const CUrlListPair &) = delete;
    CUrlListPair &operator=(const CUrlListPair &) = delete;

    // Adds a blacklist entry, with the other spellings of an IPv6 entry
    // (url/PlainUrl.h PlainAddressEntry), to m_blackList, and each of them
    // whose path pattern is exact or ends in a literal to m_blackTailList as
    // well. False (out of memory, or an entry AddUrl refuses) leaves the
    // entries added before.
    bool AddToBlacklist(std::string_view entry);

    CMatchingUrlList m_whiteList;
    CMatchingUrlList m_blackList;
    // The blacklist entries that can match a URL cut before its query and not
    // the whole URL: only those whose path pattern is exact or has a tail (a
    // pattern ending in '*' that matches a text matches every longer text
    // that begins with it). The question about the cut of an ordinary URL
    // goes to these alone.
    CMatchingUrlList m_blackTailList;
};
