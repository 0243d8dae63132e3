#include "Redirects.h"

#include <sstream>

#include "PageText.h"

bool ParseRedirects(const std::string &text, const std::string &name,
                    std::map<std::string, std::string> &redirects, std::string &error)
{
    redirects.clear();
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::string at = name + ":" + std::to_string(number) + ": ";
        const size_t blank = line.find(' ');
        const std::string policy = line.substr(0, blank);
        const std::string url = blank == std::string::npos ? "" : line.substr(blank + 1);
        bool printable = !url.empty() && url.size() <= kMaxField;
        for (const char c : url)
            printable = printable && static_cast<unsigned char>(c) > 0x20 && c != 0x7F;
        if (policy.empty() || !printable ||
            (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)) {
            error = at + "not \"POLICY http://...\"";
            return false;
        }
        if (!redirects.emplace(policy, url).second) {
            error = at + "policy " + policy + " named twice";
            return false;
        }
    }
    return true;
}

std::string ExpandRedirect(const std::string &page,
                           const std::map<std::string, std::string> &fields)
{
    static const std::map<char, const char *> kCodes = {
        {'u', "url"},    {'r', "reason"}, {'c', "code"}, {'n', "category"},
        {'p', "policy"}, {'a', "client"}, {'i', "user"}};
    std::string out;
    for (size_t i = 0; i < page.size(); ++i) {
        if (page[i] != '%' || i + 1 == page.size()) {
            out += page[i];
            continue;
        }
        const char code = page[++i];
        if (code == '%') {
            out += '%';
            continue;
        }
        const auto known = kCodes.find(code);
        if (known == kCodes.end()) {
            out += '%';
            out += code;
            continue;
        }
        const auto value = fields.find(known->second);
        if (value != fields.end())
            out += EncodePercent(value->second);
    }
    return out;
}
