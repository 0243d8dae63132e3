// The literal list walk, kept as the reference the compiled lists answer
// against: records in order of addition, asked from the front, the first
// matching record moved to the front.
#pragma once

#include <list>

#include "url/MatchingUrl.h"
#include "url/MatchingUrlRecord.h"

class ReferenceWalk {
public:
    bool AddUrl(const char *entry)
    {
        std::list<CMatchingUrlRecord> node(1);
        if (!node.front().Parse(entry))
            return false;
        records.splice(records.end(), node);
        return true;
    }

    bool IsMatch(const CMatchingUrl &url)
    {
        for (auto it = records.begin(); it != records.end(); ++it) {
            if (it->GetSiteMatch().IsMatch(url.GetSite()) &&
                it->GetPathMatch().IsMatch(url.GetPath())) {
                records.splice(records.begin(), records, it);
                return true;
            }
        }
        return false;
    }

    std::list<CMatchingUrlRecord> records;
};
