// Blanks around a value in the host's text files (configuration, policies):
// spaces, tabs and the CR of a CR LF line end.
#pragma once

#include <string_view>

inline std::string_view TrimLineBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}
