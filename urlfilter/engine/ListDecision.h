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
    // The URL as given; after a special scheme its authority's '\' read as
    // '/' (url/PlainUrl.h ReadAuthorityBackslash). Never null.
    const CMatchingUrl *given = nullptr;
    const CMatchingUrl *plain = nullptr;
    // Forms that only the blacklist judges: the bare form (url/PlainUrl.h),
    // and the URL exactly as given when the reading of its '\' changed it.
    const CMatchingUrl *bare = nullptr;
    const CMatchingUrl *raw = nullptr;
};

// The whitelist passes a URL only when it matches both the given and the plain
// form; the blacklist blocks it when it matches any form. Every form beyond
// the given one can thus only move the decision toward block.
EListDecision DecideByLists(const CUrlListPair &lists, const UrlListForms &forms,
                            bool defaultBlock);
