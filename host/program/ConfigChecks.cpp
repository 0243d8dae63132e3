#include "ConfigChecks.h"

#include <cstring>
#include <set>

#include "LineBlanks.h"
#include "ZyPort/AsciiCase.h"

namespace {

// The codes the filter assigns itself besides those a rating gives.
constexpr const char *kPseudoCodes[] = {"L0", "L1", "L2", "L3", "WR", "DS", "UD", "ER"};

template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    ZyPort::AsciiUpperInPlace(out);
    return out;
}

// The items of a comma-separated text; none for an empty text.
std::vector<std::string> Items(std::string_view text)
{
    std::vector<std::string> items;
    if (text.empty())
        return items;
    for (;;) {
        const size_t comma = text.find(',');
        items.emplace_back(text.substr(0, comma));
        if (comma == std::string_view::npos)
            return items;
        text.remove_prefix(comma + 1);
    }
}

// Where the host of a list entry ends ([start, end)) and whether a port
// follows it: after "scheme://" (or from the start), past user information,
// up to the path.
bool EntryHost(std::string_view entry, size_t &start, size_t &end)
{
    const size_t scheme = entry.find("://");
    const size_t slash = entry.find('/');
    start = scheme != std::string_view::npos && scheme < slash ? scheme + 3 : 0;
    end = entry.find_first_of("/?#", start);
    if (end == std::string_view::npos)
        end = entry.size();
    const size_t at = entry.substr(start, end - start).rfind('@');
    if (at != std::string_view::npos)
        start += at + 1;
    const std::string_view authority = entry.substr(start, end - start);
    const size_t close = !authority.empty() && authority.front() == '[' ? authority.find(']') : 0;
    const size_t colon = close == std::string_view::npos ? close : authority.find(':', close);
    if (colon == std::string_view::npos)
        return false;
    end = start + colon;
    return true;
}

// Blacklist entries that name no port cover their site on its default port
// only (the port is part of the site): said once, with their count, unless an
// entry with ":*" covers the same host.
void CheckDefaultPortsOnly(const CHostConfiguration &config, ConfigFindings &findings)
{
    std::set<std::string> everyPort;
    for (const std::string &entry : config.m_vecBlacklist) {
        size_t start = 0;
        size_t end = 0;
        if (EntryHost(entry, start, end) && entry.compare(end, 2, ":*") == 0)
            everyPort.insert(entry.substr(start, end - start));
    }
    size_t count = 0;
    std::string example;
    std::string covering;
    for (const std::string &entry : config.m_vecBlacklist) {
        size_t start = 0;
        size_t end = 0;
        if (EntryHost(entry, start, end) || start == end ||
            everyPort.count(entry.substr(start, end - start)) != 0)
            continue;
        if (count++ == 0) {
            example = entry;
            covering = entry.substr(0, end) + ":*" + entry.substr(end);
        }
    }
    if (count == 0)
        return;
    findings.warnings.push_back(
        "warning: " + std::to_string(count) +
        (count == 1 ? " blacklist entry covers its site" : " blacklist entries cover their sites") +
        " on the default port only, the port being part of the site: '" + example +
        "' does not cover the site on port 8080, which Squid's Safe_ports allow; add '" + covering +
        "' beside it to cover every port");
}

bool IsPseudoCode(const std::string &code)
{
    for (const char *pseudo : kPseudoCodes) {
        if (code == pseudo)
            return true;
    }
    return false;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool IsIdChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Listed(const std::set<std::string> &names)
{
    if (names.empty())
        return "none";
    std::string out;
    for (const auto &name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

struct Tables {
    std::set<std::string> groups;     // ids, upper-cased as the engine keeps them
    std::set<std::string> categories; // codes, upper-cased
};

// The blocked groups of one setting: every item a defined group.
void CheckBlockedGroups(const char *setting, const std::string &value, bool upperCased,
                        const Tables &tables, ConfigFindings &findings)
{
    for (const auto &item : Items(value)) {
        const std::string id = upperCased ? Upper(item) : item;
        if (tables.groups.count(id) != 0)
            continue;
        std::string what = std::string(setting) + " names group '" + item + "'";
        if (item.empty())
            what = std::string(setting) + " holds an empty item";
        else if (tables.groups.count(Upper(item)) != 0)
            what += ", which is compared as written: group ids are upper-cased, write '" +
                    Upper(item) + "'";
        else
            what += ", which [groups] does not define (defined: " + Listed(tables.groups) + ")";
        findings.errors.push_back(what + "; it blocks nothing");
    }
}

} // namespace

void CheckDescriptionText(std::string_view text, ConfigFindings &findings)
{
    bool settings = false;
    bool main = false;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        const std::string_view line = TrimLineBlanks(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        settings = true;
        if (line.front() == '[' && line.back() == ']' &&
            ZyPort::EqualsNoCase(TrimLineBlanks(line.substr(1, line.size() - 2)), "main"))
            main = true;
    }
    if (!settings) {
        findings.errors.push_back(
            "holds no settings (it is empty or has only blanks and comments); it is refused "
            "rather than served as a filter that passes everything");
        return;
    }
    if (!main)
        findings.errors.push_back("has no [main] section; it is refused as incomplete");
    if (text.back() != '\n')
        findings.errors.push_back("its last line has no line end; the file may have been cut "
                                  "while it was written, and is refused (end it with a new line)");
}

void CheckDescriptionMeaning(const CHostConfiguration &config, ConfigFindings &findings)
{
    Tables tables;
    for (const auto &category : config.m_vecCategories) {
        const std::string code = Upper(category.m_strCode);
        tables.categories.insert(code);
        if (!(code.size() == 2 && IsHex(code[0]) && IsHex(code[1])) && !IsPseudoCode(code))
            findings.errors.push_back(
                "[categories] code '" + category.m_strCode +
                "' is neither two hexadecimal digits nor a code the filter assigns (L0 to L3, "
                "WR, DS, UD, ER); no rating gives it");
    }
    for (const auto &group : config.m_vecGroups) {
        const std::string &id = group.m_strId;
        bool good = !id.empty() && id.size() <= 2;
        for (const char c : id)
            good = good && IsIdChar(c);
        if (!good)
            findings.errors.push_back("[groups] id '" + id +
                                      "' is malformed (one or two letters or digits)");
        tables.groups.insert(Upper(id));
    }
    for (const auto &group : config.m_vecGroups) {
        for (const auto &item : Items(group.m_strCategories)) {
            const std::string code = Upper(item);
            if (tables.categories.count(code) != 0 || IsPseudoCode(code))
                continue;
            findings.errors.push_back("group " + group.m_strId + " names category '" + item +
                                      "', which [categories] does not define; it blocks nothing");
        }
    }
    const ZypeURLFilterConfig &main = config.m_main;
    const std::string blocked = FieldText(main.szBlockCategoryGroups);
    const std::string phish = FieldText(main.szBlockPhishCategoryGrps);
    CheckBlockedGroups("szBlockCategoryGroups", blocked, true, tables, findings);
    CheckBlockedGroups("szBlockPhishCategoryGrps", phish, false, tables, findings);
    if (!blocked.empty() && main.dwEnableCategoryChk == 0)
        findings.errors.push_back("szBlockCategoryGroups = " + blocked +
                                  " blocks nothing while dwEnableCategoryChk = 0 (set it to 1, "
                                  "or empty szBlockCategoryGroups)");
    if (!phish.empty() && main.dwEnablePhishChk == 0)
        findings.errors.push_back("szBlockPhishCategoryGrps = " + phish +
                                  " blocks nothing while dwEnablePhishChk = 0 (set it to 1, "
                                  "or empty szBlockPhishCategoryGrps)");
    for (const auto &value : config.m_vecGroupValues) {
        for (const auto &item : Items(value.m_strGroups)) {
            if (tables.groups.count(Upper(item)) == 0)
                findings.warnings.push_back("group value " + std::to_string(value.m_dwValue) +
                                            " names group '" + item +
                                            "', which [groups] does not define");
        }
    }
    const bool categoryBlocking = !blocked.empty() && main.dwEnableCategoryChk != 0;
    if (categoryBlocking && main.dwEnableServerLookup == 0 && main.dwMode != 1)
        findings.warnings.push_back(
            "szBlockCategoryGroups = " + blocked +
            " while dwEnableServerLookup = 0: no URL is rated, so no category is blocked");
    const std::string exempt = FieldText(main.szExclusionExtensions);
    if (!exempt.empty() && (!config.m_vecBlacklist.empty() || categoryBlocking || main.dwMode == 1))
        findings.warnings.push_back(
            "szExclusionExtensions = " + exempt +
            " passes every URL that ends in one of them before the lists and the rating, on "
            "blocked sites too (http://blocked.example/page.php/x." +
            Items(exempt).front() + " passes)");
}

void CheckDescriptionAdvice(const CHostConfiguration &config, ConfigFindings &findings)
{
    CheckDefaultPortsOnly(config, findings);
    const ZypeURLFilterConfig &main = config.m_main;
    if (main.dwEnableServerLookup != 0 && main.dwErrMode == 0)
        findings.warnings.push_back(
            "warning: dwErrMode = 0 while dwEnableServerLookup = " +
            std::to_string(main.dwEnableServerLookup) +
            ": when the rating service cannot answer, every URL it should rate passes as "
            "'rating failed' (set dwErrMode = 1 to block it)");
}
