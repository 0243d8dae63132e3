// The expression step of a look-up: asked for a category only after its
// domain and URL entries did not decide (squidGuard's order within one pass
// list entry). The URL's text is made once, at the first question.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Expressions.h"
#include "RatingDbFormat.h"

namespace Zidarir {

class ExpressionLookup {
public:
    // sets may be null (no expressions).
    ExpressionLookup(const ExpressionSets *sets, std::string_view host, std::string_view path)
        : m_sets(sets), m_host(host), m_path(path)
    {}
    // Whether an expression of category code matches the URL. A match that
    // could not finish answers false and marks the look-up failed.
    bool Matches(uint8_t code);
    bool Failed() const { return m_failed; }

private:
    const ExpressionSets *m_sets;
    std::string_view m_host;
    std::string_view m_path;
    std::optional<std::string> m_text;
    bool m_failed = false;
};

// Adds to out (holding a rating when hit) every category whose expressions
// match host/path and that out does not hold, in stored order, up to four.
// Returns whether out holds a rating; sets *failed (may be null) when a match
// could not finish.
bool RateExpressions(const ExpressionSets *sets, std::string_view host, std::string_view path,
                     bool hit, CategorySet &out, bool *failed);

} // namespace Zidarir
