// Blanks around a text: spaces, tabs and line ends, as every text file of the
// rating library (control file, category map, lists) trims them.
#pragma once

#include <string>
#include <string_view>

namespace Zidarir {

inline std::string_view TrimBlanks(std::string_view text)
{
    const char *blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

inline std::string Trim(const std::string &text) { return std::string(TrimBlanks(text)); }

} // namespace Zidarir
