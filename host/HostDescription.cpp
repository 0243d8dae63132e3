#include "HostDescription.h"

#include <vector>

#include "LineBlanks.h"
#include "ListEntryHost.h"
#include "MainFields.h"
#include "ZyPort/AsciiCase.h"

namespace {

enum class Section {
    None,
    Main,
    Categories,
    Groups,
    GroupValues,
    Whitelist,
    Blacklist,
    ContentScan
};

// A value wrapped in single quotes keeps its blanks (and may be empty).
std::string_view Unwrap(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

using ZyPort::EqualsNoCase;

bool SectionByName(std::string_view name, Section &section)
{
    static const struct {
        const char *pszName;
        Section section;
    } kSections[] = {
        {"main", Section::Main},
        {"categories", Section::Categories},
        {"groups", Section::Groups},
        {"groupvalues", Section::GroupValues},
        {"whitelist", Section::Whitelist},
        {"blacklist", Section::Blacklist},
        {"contentscan", Section::ContentScan},
    };
    for (const auto &entry : kSections) {
        if (EqualsNoCase(name, entry.pszName)) {
            section = entry.section;
            return true;
        }
    }
    return false;
}

// Descriptions are strict: a text longer than its array is an error, not cut.
bool Fits(std::string_view text, size_t size, const char *what, std::string &error)
{
    if (text.size() <= size) {
        return true;
    }
    error = std::string(what) + " holds at most " + std::to_string(size) + " bytes";
    return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The engine splits these texts at commas and keeps every byte of an item.
bool IsCommaSeparatedField(std::string_view name)
{
    return EqualsNoCase(name, "szBlockCategoryGroups") ||
           EqualsNoCase(name, "szBlockPhishCategoryGrps") ||
           EqualsNoCase(name, "szExclusionExtensions");
}

class CParser {
public:
    explicit CParser(CHostConfiguration &out) : m_out(out) {}

    bool ParseLine(std::string_view line, std::string &error);
    // After the last line: list sizes.
    bool Finish(std::string &error) const;
    const std::vector<std::string> &Warnings() const { return m_vecWarnings; }
    void SetLine(size_t line) { m_nLine = line; }

private:
    void Warn(const std::string &what)
    {
        m_vecWarnings.push_back("line " + std::to_string(m_nLine) + ": warning: " + what);
    }
    void CheckComment(std::string_view value, const char *what);
    void CheckItems(std::string_view value, std::string_view what);

    bool ParseEntry(std::string_view key, std::string_view value, std::string &error);
    bool ParseContentScan(std::string_view key, std::string_view value, std::string &error);

    CHostConfiguration &m_out;
    Section m_section = Section::None;
    size_t m_nLine = 0;
    size_t m_nWhitelistOverLine = 0; // line of the first entry past the limit
    size_t m_nBlacklistOverLine = 0;
    std::vector<std::string> m_vecWarnings;
};

void CParser::CheckComment(std::string_view value, const char *what)
{
    for (size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '#' && IsBlank(value[i - 1])) {
            Warn(std::string(what) + " holds \" #\"; it stays part of the " + what +
                 " (a comment is a line of its own)");
            return;
        }
    }
}

void CParser::CheckItems(std::string_view value, std::string_view what)
{
    while (true) {
        const size_t comma = value.find(',');
        const std::string_view item = value.substr(0, comma);
        if (!item.empty() && (IsBlank(item.front()) || IsBlank(item.back()))) {
            Warn("'" + std::string(item) + "' in " + std::string(what) +
                 " has blanks around it; the engine keeps them as part of the item "
                 "(write the items without blanks: 'a,b')");
            return;
        }
        if (comma == std::string_view::npos)
            return;
        value.remove_prefix(comma + 1);
    }
}

bool CParser::Finish(std::string &error) const
{
    const struct {
        const char *pszName;
        size_t nCount;
        size_t nLine;
    } kLists[] = {{"whitelist", m_out.m_vecWhitelist.size(), m_nWhitelistOverLine},
                  {"blacklist", m_out.m_vecBlacklist.size(), m_nBlacklistOverLine}};
    for (const auto &list : kLists) {
        if (list.nCount > ZYPE_URL_LIST_MAX) {
            error = "line " + std::to_string(list.nLine) + ": the " + list.pszName + " has " +
                    std::to_string(list.nCount) + " entries; at most " +
                    std::to_string(ZYPE_URL_LIST_MAX) + " are delivered";
            return false;
        }
    }
    return true;
}

bool CParser::ParseLine(std::string_view rawLine, std::string &error)
{
    const std::string_view line = TrimLineBlanks(rawLine);
    if (line.empty() || line.front() == '#' || line.front() == ';') {
        return true;
    }
    if (line.front() == '[') {
        if (line.back() != ']' ||
            !SectionByName(TrimLineBlanks(line.substr(1, line.size() - 2)), m_section)) {
            error = "unknown section " + std::string(line);
            return false;
        }
        return true;
    }
    switch (m_section) {
    case Section::None:
        error = "text before the first section";
        return false;
    case Section::Whitelist:
    case Section::Blacklist: {
        const std::string_view pattern = Unwrap(line);
        if (!Fits(pattern, ZYPE_URL_SIZE, "a list entry", error)) {
            return false;
        }
        CheckComment(pattern, "list entry");
        std::string ascii;
        bool converted = false;
        std::string why;
        if (!AsciiListEntry(pattern, ascii, converted, why)) {
            error = "list entry '" + std::string(pattern) + "': " + why;
            return false;
        }
        if (converted)
            m_vecWarnings.push_back("line " + std::to_string(m_nLine) + ": note: list entry '" +
                                    std::string(pattern) + "' is matched as '" + ascii +
                                    "', its host's ASCII form that browsers send");
        if (!pattern.empty() && pattern.front() != '*' &&
            pattern.find("://") == std::string_view::npos) {
            Warn("list entry '" + std::string(pattern) +
                 "' names no scheme; it matches only URLs written without one (write "
                 "'*://" +
                 std::string(pattern) + "' for http and https)");
        }
        const bool white = m_section == Section::Whitelist;
        auto &list = white ? m_out.m_vecWhitelist : m_out.m_vecBlacklist;
        if (!Fits(ascii, ZYPE_URL_SIZE, "a list entry in ASCII form", error)) {
            return false;
        }
        list.emplace_back(std::move(ascii));
        size_t &overLine = white ? m_nWhitelistOverLine : m_nBlacklistOverLine;
        if (list.size() == ZYPE_URL_LIST_MAX + 1) {
            overLine = m_nLine;
        }
        return true;
    }
    default:
        break;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        error = "expected 'name = value'";
        return false;
    }
    return ParseEntry(Unwrap(TrimLineBlanks(line.substr(0, equals))),
                      Unwrap(TrimLineBlanks(line.substr(equals + 1))), error);
}

bool CParser::ParseEntry(std::string_view key, std::string_view value, std::string &error)
{
    CheckComment(value, "value");
    switch (m_section) {
    case Section::Main:
        if (IsCommaSeparatedField(key)) {
            CheckItems(value, key);
        }
        return SetMainField(m_out.m_main, key, value, &error);
    case Section::Categories:
        if (!Fits(key, ZYPE_CODE_SIZE, "a category code", error) ||
            !Fits(value, ZYPE_NAME_SIZE, "a category name", error)) {
            return false;
        }
        m_out.m_vecCategories.push_back({std::string(key), std::string(value)});
        return true;
    case Section::Groups: {
        const size_t bar = value.find('|');
        if (bar == std::string_view::npos) {
            error = "expected 'id = name | categories'";
            return false;
        }
        const std::string_view name = Unwrap(TrimLineBlanks(value.substr(0, bar)));
        const std::string_view categories = Unwrap(TrimLineBlanks(value.substr(bar + 1)));
        if (!Fits(key, ZYPE_CODE_SIZE, "a group id", error) ||
            !Fits(name, ZYPE_NAME_SIZE, "a group name", error) ||
            !Fits(categories, ZYPE_CSV_FIELD_SIZE, "a group's categories", error)) {
            return false;
        }
        CheckItems(categories, "the categories of group " + std::string(key));
        m_out.m_vecGroups.push_back({std::string(key), std::string(name), std::string(categories)});
        return true;
    }
    case Section::GroupValues: {
        uint32_t number = 0;
        if (!ParseHostNumber(key, number)) {
            error = "a group value needs a 32-bit number, not '" + std::string(key) + "'";
            return false;
        }
        if (!Fits(value, ZYPE_CSV_FIELD_SIZE, "a group value's text", error)) {
            return false;
        }
        CheckItems(value, "group value " + std::string(key));
        m_out.m_vecGroupValues.push_back({number, std::string(value)});
        return true;
    }
    case Section::ContentScan:
        return ParseContentScan(key, value, error);
    default:
        error = "unexpected entry";
        return false;
    }
}

bool CParser::ParseContentScan(std::string_view key, std::string_view value, std::string &error)
{
    uint32_t *target = nullptr;
    if (EqualsNoCase(key, "threshold")) {
        target = &m_out.m_contentScan.dwContentScanThreshold;
    } else if (EqualsNoCase(key, "reserved0")) {
        target = &m_out.m_contentScan.dwReserved0;
    } else if (EqualsNoCase(key, "reserved1")) {
        target = &m_out.m_contentScan.dwReserved1;
    } else {
        error = "unknown content-scan setting '" + std::string(key) + "'";
        return false;
    }
    if (!ParseHostNumber(value, *target)) {
        error = std::string(key) + " needs a 32-bit number, not '" + std::string(value) + "'";
        return false;
    }
    return true;
}

} // namespace

bool ParseHostDescription(std::string_view text, CHostConfiguration &out, std::string *error,
                          std::vector<std::string> *warnings)
{
    out = CHostConfiguration();
    CParser parser(out);
    size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        parser.SetLine(lineNumber);
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::string what;
        if (!parser.ParseLine(line, what)) {
            if (error != nullptr) {
                *error = "line " + std::to_string(lineNumber) + ": " + what;
            }
            return false;
        }
    }
    std::string what;
    if (!parser.Finish(what)) {
        if (error != nullptr) {
            *error = what;
        }
        return false;
    }
    if (warnings != nullptr) {
        *warnings = parser.Warnings();
    }
    return true;
}
