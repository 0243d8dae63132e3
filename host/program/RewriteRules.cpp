#include "RewriteRules.h"

#include <re2/re2.h>

namespace {

constexpr int kMaxGroups = 10; // \0 to \9

} // namespace

struct RewriteRules::Rule {
    Rule(const std::string &pattern, const RE2::Options &options) : re(pattern, options) {}
    RE2 re;
    std::string to;
    bool global = false;
    int redirect = 0;
    size_t number = 0;
};

RewriteRules::RewriteRules() = default;
RewriteRules::~RewriteRules() = default;
RewriteRules::RewriteRules(RewriteRules &&) noexcept = default;
RewriteRules &RewriteRules::operator=(RewriteRules &&) noexcept = default;

bool RewriteRules::Available() { return true; }

bool RewriteRules::Add(std::string_view text, std::string &error)
{
    RewriteRuleText parts;
    if (!SplitRewriteRule(text, parts, error))
        return false;
    RE2::Options options;
    options.set_log_errors(false);
    options.set_case_sensitive(parts.flags.find('i') == std::string::npos);
    options.set_longest_match(parts.flags.find('p') != std::string::npos);
    auto rule = std::make_unique<Rule>(parts.from, options);
    if (!rule->re.ok()) {
        error = "rewrite pattern " + parts.from + " does not compile: " + rule->re.error();
        return false;
    }
    rule->to = std::move(parts.to);
    rule->global = parts.flags.find('g') != std::string::npos;
    rule->redirect = parts.flags.find('R') != std::string::npos   ? 301
                     : parts.flags.find('r') != std::string::npos ? 302
                                                                  : 0;
    rule->number = m_rules.size() + 1;
    m_rules.push_back(std::move(rule));
    return true;
}

bool RewriteRules::Empty() const { return m_rules.empty(); }
size_t RewriteRules::Size() const { return m_rules.size(); }

namespace {

// The replacement of one match: \N a group, & the whole match, \x the byte x.
void AppendReplacement(std::string &out, std::string_view to, const re2::StringPiece *groups,
                       int count)
{
    for (size_t i = 0; i < to.size(); ++i) {
        const char c = to[i];
        if (c == '&') {
            out.append(groups[0].data(), groups[0].size());
        } else if (c == '\\' && i + 1 < to.size()) {
            const char next = to[++i];
            if (next >= '0' && next <= '9') {
                const int group = next - '0';
                if (group < count && groups[group].data() != nullptr)
                    out.append(groups[group].data(), groups[group].size());
            } else {
                out += next;
            }
        } else {
            out += c;
        }
    }
}

} // namespace

bool RewriteRules::Apply(std::string_view url, UrlRewrite &out) const
{
    re2::StringPiece groups[kMaxGroups];
    const re2::StringPiece text(url.data(), url.size());
    for (const auto &rule : m_rules) {
        const int count = std::min(kMaxGroups, rule->re.NumberOfCapturingGroups() + 1);
        size_t at = 0;
        if (!rule->re.Match(text, 0, text.size(), RE2::UNANCHORED, groups, count))
            continue;
        std::string result;
        do {
            const auto start = static_cast<size_t>(groups[0].data() - text.data());
            const size_t end = start + groups[0].size();
            result.append(url.substr(at, start - at));
            AppendReplacement(result, rule->to, groups, count);
            at = end;
            if (end == start) {
                // An empty match: the next search starts one byte on.
                if (end == url.size())
                    break;
                result += url[end];
                at = end + 1;
            }
        } while (rule->global && at <= url.size() &&
                 rule->re.Match(text, at, text.size(), RE2::UNANCHORED, groups, count));
        if (at < url.size())
            result.append(url.substr(at));
        out.url = std::move(result);
        out.redirect = rule->redirect;
        out.reason = "rewrite";
        out.words = "rewrite rule " + std::to_string(rule->number) + ": " + std::string(url) +
                    " -> " + out.url;
        return true;
    }
    return false;
}
