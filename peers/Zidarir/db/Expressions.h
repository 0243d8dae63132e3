// Expression entries of categories: the regular expressions of a category's
// "expressions" list, as squidGuard's expressionlist holds them. Each
// category's expressions form one set, matched in time linear in the URL
// (RE2, no backtracking), case-insensitively, against the text
// ExpressionText() makes of the URL. A build without a regular-expression
// engine refuses every set rather than ignore it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Zidarir {

// The memory one category's set may use (program and matching state).
inline constexpr int64_t kExpressionSetMemory = int64_t{32} << 20;

struct ExpressionEntry {
    uint8_t code = 0; // the category
    std::string pattern;
};

class ExpressionSets {
public:
    enum class Match { kNo, kYes, kFailed };

    ~ExpressionSets();
    // One set per category, in the order the categories first appear; null with
    // *error when a pattern does not compile, a set exceeds its memory, or this
    // build matches no regular expressions.
    static std::shared_ptr<const ExpressionSets> Build(const std::vector<ExpressionEntry> &entries,
                                                       std::string *error);

    // The categories that have expressions, in stored order.
    const std::vector<uint8_t> &Codes() const { return m_codes; }
    // Whether an expression of category code matches text (ExpressionText).
    // kFailed: the engine could not finish (out of memory); the caller must
    // not take that for "no".
    Match Matches(uint8_t code, std::string_view text) const;

    struct Compiled;

private:
    ExpressionSets() = default;
    std::vector<uint8_t> m_codes;
    std::vector<std::unique_ptr<Compiled>> m_sets; // parallel to m_codes
};

// Whether this build can match regular expressions.
bool ExpressionsAvailable();

// Whether one pattern compiles; the engine's reason when it does not.
bool CheckExpression(std::string_view pattern, std::string &why);

// The text an expression is matched against, as squidGuard makes it from a
// request: the host without trailing dots, then the path (with its query),
// every run of "/" made one, "%XX" decoded except "%20"; no scheme, no user.
std::string ExpressionText(std::string_view host, std::string_view path);

} // namespace Zidarir
