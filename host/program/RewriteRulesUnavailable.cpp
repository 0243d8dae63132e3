// A build without a regular-expression engine (Windows): a policy that names
// rewrite rules is refused, so it is never served without them.
#include "RewriteRules.h"

struct RewriteRules::Rule {};

RewriteRules::RewriteRules() = default;
RewriteRules::~RewriteRules() = default;
RewriteRules::RewriteRules(RewriteRules &&) noexcept = default;
RewriteRules &RewriteRules::operator=(RewriteRules &&) noexcept = default;

bool RewriteRules::Available() { return false; }

bool RewriteRules::Add(std::string_view text, std::string &error)
{
    RewriteRuleText parts;
    if (!SplitRewriteRule(text, parts, error))
        return false;
    error = "this build compiles no rewrite rules (it has no RE2)";
    return false;
}

bool RewriteRules::Empty() const { return true; }
size_t RewriteRules::Size() const { return 0; }
bool RewriteRules::Apply(std::string_view, UrlRewrite &) const { return false; }
