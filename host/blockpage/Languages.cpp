#include "Languages.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool IsTag(std::string_view tag)
{
    if (tag == "*")
        return true;
    if (tag.empty() || tag.size() > 35 || tag.front() == '-' || tag.back() == '-')
        return false;
    return std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
}

// "q=0.8" as 0.8; -1 when it is no q-value of HTTP (0 to 1, three decimals).
double Quality(std::string_view param)
{
    param = Trim(param);
    if (param.size() < 3 || (param[0] != 'q' && param[0] != 'Q') || param[1] != '=')
        return -1;
    const std::string value(param.substr(2));
    if (value.size() > 5 || value.find_first_not_of("0123456789.") != std::string::npos)
        return -1;
    char *end = nullptr;
    const double q = std::strtod(value.c_str(), &end);
    if (end != value.c_str() + value.size() || q < 0 || q > 1)
        return -1;
    return q;
}

} // namespace

std::vector<LanguageChoice> ParseAcceptLanguage(std::string_view header)
{
    std::vector<LanguageChoice> choices;
    if (header.size() > 1024)
        return choices;
    while (!header.empty()) {
        const size_t comma = header.find(',');
        std::string_view entry = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        double quality = 1;
        const size_t semicolon = entry.find(';');
        if (semicolon != std::string_view::npos) {
            quality = Quality(entry.substr(semicolon + 1));
            entry = entry.substr(0, semicolon);
        }
        entry = Trim(entry);
        if (quality <= 0 || !IsTag(entry))
            continue;
        std::string tag(entry);
        std::transform(tag.begin(), tag.end(), tag.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        choices.push_back({std::move(tag), quality});
    }
    std::stable_sort(choices.begin(), choices.end(),
                     [](const auto &a, const auto &b) { return a.quality > b.quality; });
    return choices;
}

std::string ChooseLanguage(std::string_view header, const std::vector<std::string> &available,
                           const std::string &fallback)
{
    const auto has = [&](const std::string &tag) {
        return std::find(available.begin(), available.end(), tag) != available.end();
    };
    for (const LanguageChoice &choice : ParseAcceptLanguage(header)) {
        if (choice.tag == "*")
            return has(fallback) || available.empty() ? fallback : available.front();
        if (has(choice.tag))
            return choice.tag;
        const std::string primary = choice.tag.substr(0, choice.tag.find('-'));
        if (has(primary))
            return primary;
    }
    return fallback;
}
