// A policy's rewrite rules (`rewrite = s@FROM@TO@FLAGS`, in order): the
// first rule whose pattern matches the URL (as Squid hands it to a rewriter)
// rewrites it, and the new URL is the one judged and fetched.
//
// FROM is an RE2 pattern (linear time, no backreferences). In TO, \0 to \9
// are the match and its groups, & is the whole match, and \ before any other
// byte stands for that byte (\& is "&", \\ is "\", \@ is "@"); an "@" in FROM
// or TO is written \@. FLAGS: i matches without case; g replaces every match,
// not only the first; r answers a redirect (302) to the new URL instead of
// fetching it, R one with 301; p matches as POSIX does (the leftmost longest
// match, what squidGuard's rules mean).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UrlRewrite.h"

class RewriteRules {
public:
    RewriteRules();
    ~RewriteRules();
    RewriteRules(RewriteRules &&) noexcept;
    RewriteRules &operator=(RewriteRules &&) noexcept;

    // Whether this build compiles rules (RE2; the Windows build does not).
    static bool Available();

    // Parses and compiles one rule; false with a one-line reason.
    bool Add(std::string_view text, std::string &error);
    bool Empty() const;
    size_t Size() const;

    // The first rule that matches `url` rewrites it into `out`; false when
    // none matches.
    bool Apply(std::string_view url, UrlRewrite &out) const;

private:
    struct Rule;
    std::vector<std::unique_ptr<Rule>> m_rules;
};

// The parts of "s@FROM@TO@FLAGS", the "\@" in FROM and TO kept as written;
// false with a reason.
struct RewriteRuleText {
    std::string from;
    std::string to;
    std::string flags;
};
bool SplitRewriteRule(std::string_view text, RewriteRuleText &out, std::string &error);
