// The language of a page: the browser's Accept-Language ("fr-CH, fr;q=0.9,
// en;q=0.8, *;q=0.5") against the languages that have a template.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The language tags of the header, lower case, best first (by q-value, then
// as written); a tag with q=0 and a malformed entry are left out.
struct LanguageChoice {
    std::string tag;
    double quality;
};
std::vector<LanguageChoice> ParseAcceptLanguage(std::string_view header);

// The best of `available` (lower-case tags) for the header: a tag itself, else
// its primary language ("fr-ch" takes "fr"), "*" any; `fallback` when nothing
// fits.
std::string ChooseLanguage(std::string_view header, const std::vector<std::string> &available,
                           const std::string &fallback);
