#include "ExpressionLookup.h"

namespace Zidarir {

bool ExpressionLookup::Matches(uint8_t code)
{
    if (m_sets == nullptr)
        return false;
    if (!m_text)
        m_text = ExpressionText(m_host, m_path);
    const ExpressionSets::Match match = m_sets->Matches(code, *m_text);
    m_failed = m_failed || match == ExpressionSets::Match::kFailed;
    return match == ExpressionSets::Match::kYes;
}

bool RateExpressions(const ExpressionSets *sets, std::string_view host, std::string_view path,
                     bool hit, CategorySet &out, bool *failed)
{
    if (sets == nullptr)
        return hit;
    ExpressionLookup lookup(sets, host, path);
    for (const uint8_t code : sets->Codes()) {
        if (hit && out.count == kDbMaxCategories)
            break;
        bool present = false;
        for (uint8_t i = 0; hit && i < out.count; ++i)
            present = present || out.codes[i] == code;
        if (present || !lookup.Matches(code))
            continue;
        if (!hit)
            out = CategorySet();
        out.codes[out.count++] = code;
        hit = true;
    }
    if (failed != nullptr && lookup.Failed())
        *failed = true;
    return hit;
}

} // namespace Zidarir
