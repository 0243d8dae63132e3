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

// The whitelist passes a URL only when it matches both forms; the blacklist
// blocks it when it matches either. plain is null when the plain form is the
// URL itself (the lists then see exactly the URL).
EListDecision DecideByLists(const CUrlListPair &lists, const CMatchingUrl &given,
                            const CMatchingUrl *plain, bool defaultBlock);
