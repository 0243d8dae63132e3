// Expression sets with RE2: one RE2::Set per category.
#include <re2/re2.h>
#include <re2/set.h>

#include "Expressions.h"

namespace Zidarir {

namespace {

RE2::Options SetOptions()
{
    RE2::Options options;
    // Bytes as they come: a URL is not always UTF-8.
    options.set_encoding(RE2::Options::EncodingLatin1);
    options.set_case_sensitive(false);
    options.set_log_errors(false);
    options.set_max_mem(kExpressionSetMemory);
    return options;
}

} // namespace

struct ExpressionSets::Compiled {
    RE2::Set set{SetOptions(), RE2::UNANCHORED};
};

ExpressionSets::~ExpressionSets() = default;

bool ExpressionsAvailable() { return true; }

bool CheckExpression(std::string_view pattern, std::string &why)
{
    const RE2 re(re2::StringPiece(pattern.data(), pattern.size()), SetOptions());
    if (re.ok())
        return true;
    why = re.error();
    return false;
}

std::shared_ptr<const ExpressionSets>
ExpressionSets::Build(const std::vector<ExpressionEntry> &entries, std::string *error)
{
    std::shared_ptr<ExpressionSets> sets(new ExpressionSets());
    const auto fail = [error](const std::string &why) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    };
    for (const ExpressionEntry &entry : entries) {
        size_t index = 0;
        while (index < sets->m_codes.size() && sets->m_codes[index] != entry.code)
            ++index;
        if (index == sets->m_codes.size()) {
            sets->m_codes.push_back(entry.code);
            sets->m_sets.push_back(std::make_unique<Compiled>());
        }
        std::string why;
        if (sets->m_sets[index]->set.Add(
                re2::StringPiece(entry.pattern.data(), entry.pattern.size()), &why) < 0)
            return fail("expression \"" + entry.pattern + "\" does not compile: " + why);
    }
    for (size_t i = 0; i < sets->m_codes.size(); ++i) {
        if (!sets->m_sets[i]->set.Compile())
            return fail("the expressions of one category exceed " +
                        std::to_string(kExpressionSetMemory >> 20) + " MiB");
        // The matching state must fit as well: a set that cannot match an
        // empty text is refused here rather than at a rating.
        if (sets->Matches(sets->m_codes[i], std::string_view()) == Match::kFailed)
            return fail("the expressions of one category exceed " +
                        std::to_string(kExpressionSetMemory >> 20) + " MiB when matching");
    }
    return sets;
}

ExpressionSets::Match ExpressionSets::Matches(uint8_t code, std::string_view text) const
{
    for (size_t i = 0; i < m_codes.size(); ++i) {
        if (m_codes[i] != code)
            continue;
        RE2::Set::ErrorInfo info{RE2::Set::kNoError};
        const bool found =
            m_sets[i]->set.Match(re2::StringPiece(text.data(), text.size()), nullptr, &info);
        if (found)
            return Match::kYes;
        return info.kind == RE2::Set::kNoError ? Match::kNo : Match::kFailed;
    }
    return Match::kNo;
}

} // namespace Zidarir
