// What the lists decide for a URL, given as it came and in its plain form.
#pragma once

#include <cstdint>

#include "engine/UrlListPair.h"
#include "url/MatchingUrl.h"

enum EListDecision : uint32_t {
    LIST_DECISION_NONE,          // the rating (if on) decides
    LIST_DECISION_WHITE,         // passes
    LIST_DECISION_DEFAULT_BLOCK, // blocked: the mode blocks whatever no whitelist entry passes
    LIST_DECISION_BLACK,         // blocked
};

// The forms of one URL that the lists judge (null when a form is absent or is
// the same text as one asked already).
struct UrlListForms {
    const CMatchingUrl *given = nullptr; // the URL as given; never null
    const CMatchingUrl *plain = nullptr;
    // The bare form (url/PlainUrl.h), which only the blacklist judges.
    const CMatchingUrl *bare = nullptr;
    // The bare form is the given URL cut before its query (an ordinary URL):
    // only the blacklist entries that can tell the two apart are asked.
    bool bareIsCut = false;
};

// The whitelist passes a URL only when it matches both the given and the plain
// form; the blacklist blocks it when it matches any form. Every form beyond
// the given one can thus only move the decision toward block.
EListDecision DecideByLists(const CUrlListPair &lists, const UrlListForms &forms,
                            bool defaultBlock);
