// A build without a regular-expression engine: every expression set is
// refused, so a database holding expression entries does not load (it is
// never rated without them).
#include "Expressions.h"

namespace Zidarir {

struct ExpressionSets::Compiled {};

ExpressionSets::~ExpressionSets() = default;

bool ExpressionsAvailable() { return false; }

bool CheckExpression(std::string_view, std::string &why)
{
    why = "this build matches no regular expressions";
    return false;
}

std::shared_ptr<const ExpressionSets>
ExpressionSets::Build(const std::vector<ExpressionEntry> &entries, std::string *error)
{
    if (entries.empty())
        return std::shared_ptr<const ExpressionSets>(new ExpressionSets());
    if (error != nullptr)
        *error = "holds " + std::to_string(entries.size()) +
                 " expression entries, and this build matches no regular expressions";
    return nullptr;
}

ExpressionSets::Match ExpressionSets::Matches(uint8_t, std::string_view) const
{
    return Match::kFailed;
}

} // namespace Zidarir
