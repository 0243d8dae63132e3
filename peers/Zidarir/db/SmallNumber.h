// The small numbers of the rating library's texts: category codes, levels and
// scores, in the category map and in the answers of the rating service.
#pragma once

#include <optional>
#include <string_view>

namespace Zidarir {

// A whole number of one to three digits in the given base (10 or 16, either
// case), from 0 to max; nullopt otherwise.
inline std::optional<unsigned> SmallNumber(std::string_view text, int base, unsigned max)
{
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : 99;
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
    }
    return value <= max ? std::optional<unsigned>(value) : std::nullopt;
}

} // namespace Zidarir
