// The whitelist and the blacklist in force. A load compiles both aside and puts
// them in place as one immutable unit; a scan holds a reference to the pair it
// asks, so a reload never changes a list under a question and never waits for one.
#pragma once

#include "url/MatchingUrlList.h"

class CUrlListPair {
public:
    CUrlListPair() = default;
    virtual ~CUrlListPair() = default;
    CUrlListPair(const CUrlListPair &) = delete;
    CUrlListPair &operator=(const CUrlListPair &) = delete;

    CMatchingUrlList m_whiteList;
    CMatchingUrlList m_blackList;
};
