#include "RewriteRules.h"

namespace {

// The end of a part of the rule: the next "@" that no backslash escapes.
size_t PartEnd(std::string_view text, size_t from)
{
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '@')
            return i;
    }
    return std::string_view::npos;
}

} // namespace

bool SplitRewriteRule(std::string_view text, RewriteRuleText &out, std::string &error)
{
    if (text.size() < 2 || text[0] != 's' || text[1] != '@') {
        error = "a rewrite rule is s@FROM@TO@FLAGS";
        return false;
    }
    const size_t fromEnd = PartEnd(text, 2);
    const size_t toEnd = fromEnd == std::string_view::npos ? fromEnd : PartEnd(text, fromEnd + 1);
    if (toEnd == std::string_view::npos) {
        error = "a rewrite rule is s@FROM@TO@FLAGS (an @ in FROM or TO is written \\@)";
        return false;
    }
    out.from = std::string(text.substr(2, fromEnd - 2));
    out.to = std::string(text.substr(fromEnd + 1, toEnd - fromEnd - 1));
    out.flags = std::string(text.substr(toEnd + 1));
    if (out.from.empty()) {
        error = "a rewrite rule's pattern is empty";
        return false;
    }
    for (size_t i = 0; i < out.flags.size(); ++i) {
        const char flag = out.flags[i];
        if (std::string_view("igrRp").find(flag) == std::string_view::npos) {
            error = "unknown rewrite flag '" + std::string(1, flag) + "' (i, g, r, R, p)";
            return false;
        }
        if (out.flags.find(flag, i + 1) != std::string::npos ||
            (flag == 'r' && out.flags.find('R') != std::string::npos)) {
            error = "rewrite flags " + out.flags + " repeat or contradict one another";
            return false;
        }
    }
    return true;
}
