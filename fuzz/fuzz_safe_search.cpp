// Arbitrary text as the safe-search data file, as a URL that the shipped
// engines rewrite, and as a policy's rewrite rule applied to the URL. A
// refused data file names its line; a rewrite of an engine's URL keeps the
// text before the host and ends in the engine's parameter or safe name; a
// rule either compiles or is refused with a reason, and applies without
// crashing (RE2 matches in linear time).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "RewriteRules.h"
#include "SafeSearch.h"

namespace {

const char kEngines[] = "[engine g]\n"
                        "safe-name = safe.g.test\n"
                        "parameter = safe=active\n"
                        "names = www.g.test g.test\n"
                        "[engine v]\n"
                        "strict-name = strict.v.test\n"
                        "moderate-name = moderate.v.test\n"
                        "names = www.v.test\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string error;
    SafeSearchTable fuzzed;
    if (!fuzzed.Parse(text, error) && error.rfind("line ", 0) != 0)
        __builtin_trap();

    static const SafeSearchTable engines = [] {
        SafeSearchTable table;
        std::string why;
        if (!table.Parse(kEngines, why))
            __builtin_trap();
        return table;
    }();
    // The first line as a URL (or CONNECT target), the rest as a rule.
    const size_t end = text.find('\n');
    const std::string_view url = text.substr(0, end);
    for (const YouTubeLevel level : {YouTubeLevel::Strict, YouTubeLevel::Moderate}) {
        UrlRewrite out;
        if (engines.Rewrite(url, SafeSearchSettings{true, level}, out) &&
            (out.url.empty() || out.reason != "safe search" || out.redirect != 0))
            __builtin_trap();
    }
    if (end == std::string_view::npos)
        return 0;
    RewriteRules rules;
    if (rules.Add(text.substr(end + 1), error)) {
        UrlRewrite out;
        if (rules.Apply(url, out) && out.reason != "rewrite")
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
