#include "BlockPage.h"

#include "Answers.h"

std::string ExpandBlockPage(std::string_view page, const BlockPageFacts &facts)
{
    std::string out;
    for (size_t i = 0; i < page.size(); ++i) {
        if (page[i] != '%' || i + 1 == page.size()) {
            out += page[i];
            continue;
        }
        const std::string_view *value = nullptr;
        switch (page[++i]) {
        case 'u':
            value = &facts.url;
            break;
        case 'r':
            value = &facts.reason;
            break;
        case 'c':
            value = &facts.code;
            break;
        case 'n':
            value = &facts.categoryName;
            break;
        case 'p':
            value = &facts.policy;
            break;
        case 'a':
            value = &facts.client;
            break;
        case 'i':
            value = &facts.user;
            break;
        case '%':
            out += '%';
            continue;
        default:
            out += '%';
            out += page[i];
            continue;
        }
        out += EscapePercent(*value);
    }
    return out;
}
