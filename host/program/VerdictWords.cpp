#include "VerdictWords.h"

#include <utility>

#include "ZyPort/AsciiCase.h"

namespace {

CategoryNames &CategoryMap()
{
    static CategoryNames names;
    return names;
}

std::string CategoryWords(const HostVerdict &verdict, const CHostConfiguration &config,
                          const char *what)
{
    const std::string_view code = RecordField(verdict.record.szCategoryCode);
    std::string words = what;
    if (code.empty())
        return words;
    words += " " + std::string(code);
    std::string name = CategoryName(config, code);
    if (name.empty())
        name = RecordField(verdict.record.szCategoryName);
    if (!name.empty() && name != code)
        words += " " + name;
    const std::string_view group = RecordField(verdict.record.szCategoryGroupId);
    if (!group.empty() && group != "DT") {
        words += ", group " + std::string(group);
        const std::string_view groupName = RecordField(verdict.record.szCategoryGroupName);
        if (!groupName.empty())
            words += " " + std::string(groupName);
    }
    return words;
}

// A pass whose record carries the category the rating gave (the configuration
// asks for it with dwNotifyAll; a code it does not know reads "ER").
bool RatedOnPass(const HostVerdict &verdict)
{
    const std::string_view code = RecordField(verdict.record.szCategoryCode);
    return !code.empty() && code != "ER";
}

} // namespace

void UseCategoryMap(CategoryNames names) { CategoryMap() = std::move(names); }

std::string CategoryName(const CHostConfiguration &config, std::string_view code)
{
    if (!CategoryMap().Empty()) {
        std::string name = CategoryMap().NameOf(std::string(code));
        if (!name.empty())
            return name;
    }
    for (const auto &category : config.m_vecCategories) {
        if (category.m_strCode == code)
            return category.m_strName;
    }
    return {};
}

bool HasExcludedExtension(const CHostConfiguration &config, std::string_view url)
{
    std::string_view items = RecordField(config.m_main.szExclusionExtensions);
    if (items.empty())
        return false;
    const size_t scheme = url.find("://");
    std::string_view path = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    const size_t slash = path.find('/');
    if (slash == std::string_view::npos)
        return false;
    path = path.substr(slash);
    size_t end = 0;
    while (end < path.size() && path[end] != '?' && path[end] != '#')
        ++end;
    path = path.substr(0, end);
    const std::string_view file = path.substr(path.rfind('/') + 1);
    const size_t dot = file.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view extension = file.substr(dot + 1);
    while (true) {
        const size_t comma = items.find(',');
        if (ZyPort::EqualsNoCase(items.substr(0, comma), extension))
            return true;
        if (comma == std::string_view::npos)
            return false;
        items.remove_prefix(comma + 1);
    }
}

void DescribeVerdict(HostVerdict &verdict, const CHostConfiguration &config, std::string_view url)
{
    switch (verdict.kind) {
    case HostVerdict::Kind::TooLong:
        verdict.block = true;
        verdict.reason = verdict.message = "URL too long";
        return;
    case HostVerdict::Kind::EngineError:
        verdict.block = true;
        verdict.reason = "engine error";
        verdict.message = "engine error " + std::to_string(verdict.code);
        return;
    case HostVerdict::Kind::Unconfigured:
        verdict.block = true;
        verdict.reason = "no configuration";
        return;
    case HostVerdict::Kind::Judged:
        break;
    }
    const ZypeURLFilterOutput &record = verdict.record;
    verdict.block = record.dwVerdict != 0;
    const bool failed = RecordField(record.szCategoryCode) == "ER";
    std::string details;
    switch (record.dwReason) {
    case ZYPE_REASON_LIST:
        // A list decision; its code "UD" reads "ER" when no category names it.
        if (!verdict.block)
            verdict.reason = "whitelist";
        else
            verdict.reason = record.dwMode == 1 ? "default block" : "blacklist";
        break;
    case ZYPE_REASON_PHARMING:
        verdict.reason = "pharming";
        break;
    case ZYPE_REASON_CATEGORY:
        verdict.reason = "category";
        details = CategoryWords(verdict, config, "category");
        break;
    case ZYPE_REASON_PHISHING:
        verdict.reason = "phishing";
        details = CategoryWords(verdict, config, "phishing");
        break;
    case ZYPE_REASON_CRED_LEVEL:
        verdict.reason = "credibility level";
        details = "credibility level " + std::to_string(record.dwCredLevel);
        break;
    case ZYPE_REASON_CRED_SCORE:
        verdict.reason = "credibility score";
        details = "credibility score " + std::to_string(record.dwCredScore) + " at most " +
                  std::to_string(record.dwScoreThreshold);
        break;
    default:
        if (failed && (verdict.block || config.m_main.dwErrMode != 0)) {
            // A failed rating blocks by the error mode; a pass with "ER" under
            // that mode was rated, with a code no category of the
            // configuration names ("5A": no category at all).
            verdict.reason = verdict.block ? "rating failed" : "no category";
            if (!verdict.block)
                details = "no category the configuration names, not blocked";
        } else if (failed) {
            // Error mode 0 passes a failed rating with "ER" as well: the
            // record cannot tell the two apart.
            verdict.reason = "no category or rating failed";
            details = "no category the configuration names, or the rating failed "
                      "(dwErrMode = 1 tells them apart), not blocked";
        } else if (!verdict.block && HasExcludedExtension(config, url))
            verdict.reason = "excluded extension";
        else if (!verdict.block && RatedOnPass(verdict)) {
            verdict.reason = "rated";
            details = CategoryWords(verdict, config, "category") + ", not blocked";
        } else
            verdict.reason = verdict.block ? "rating" : "no rule matched";
        break;
    }
    verdict.message = details.empty() ? verdict.reason : details;
}
