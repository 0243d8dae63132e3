#include "Templates.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "Languages.h"
#include "PageText.h"

namespace {

constexpr size_t kMaxTemplate = 256 * 1024;

const std::set<std::string> kPageFields = {"category", "category_code", "policy", "reason", "url",
                                           "client",   "user",          "time",   "bypass"};
const std::set<std::string> kFormFields = {"category", "category_code", "policy", "reason",
                                           "url",      "client",        "user",   "time",
                                           "site",     "token",         "minutes"};

bool IsName(const std::string &text)
{
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

bool ReadFile(const std::string &path, std::string &text, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    if (text.size() > kMaxTemplate) {
        error = path + ": over " + std::to_string(kMaxTemplate) + " bytes";
        return false;
    }
    return true;
}

std::string Trim(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool ParseNames(const std::string &text, const std::string &name,
                std::map<std::string, std::string> &names, std::string &error)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        const size_t eq = trimmed.find('=');
        const std::string code = eq == std::string::npos ? "" : Trim(trimmed.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : Trim(trimmed.substr(eq + 1));
        if (!IsName(code) || value.empty()) {
            error = name + ":" + std::to_string(number) + ": not \"CODE = name\"";
            return false;
        }
        if (!names.emplace(code, value).second) {
            error = name + ":" + std::to_string(number) + ": " + code + " named twice";
            return false;
        }
    }
    return true;
}

std::mutex g_currentMutex;
std::shared_ptr<const TemplateSet> g_current;

} // namespace

bool PageTemplate::Parse(const std::string &text, const std::string &name, bool form,
                         std::string &error)
{
    m_parts.clear();
    const auto at = [&](size_t offset) {
        return name + ":" +
               std::to_string(1 + std::count(text.begin(), text.begin() + offset, '\n'));
    };
    if (!IsUtf8(text)) {
        error = name + ": bytes that are no UTF-8";
        return false;
    }
    const std::set<std::string> &known = form ? kFormFields : kPageFields;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find("{{", i);
        if (open == std::string::npos) {
            m_parts.push_back({false, text.substr(i)});
            break;
        }
        if (open > i)
            m_parts.push_back({false, text.substr(i, open - i)});
        const size_t close = text.find("}}", open + 2);
        if (close == std::string::npos || text.find('\n', open) < close) {
            error = at(open) + ": \"{{\" without \"}}\" on its line";
            return false;
        }
        const std::string field = Trim(text.substr(open + 2, close - open - 2));
        if (known.count(field) == 0) {
            error = at(open) + ": unknown field {{" + field + "}}";
            return false;
        }
        m_parts.push_back({true, field});
        i = close + 2;
    }
    return true;
}

std::string PageTemplate::Render(const std::map<std::string, std::string> &values) const
{
    std::string out;
    for (const Part &part : m_parts) {
        if (!part.field) {
            out += part.text;
            continue;
        }
        const auto found = values.find(part.text);
        if (found == values.end())
            continue;
        out += part.text == "bypass" ? found->second : EscapeHtml(found->second);
    }
    return out;
}

bool TemplateSet::Load(const std::string &folder, std::string &error)
{
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        error = folder + ": not a folder that can be read";
        return false;
    }
    std::vector<std::string> files;
    while (const dirent *entry = readdir(dir))
        files.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(files.begin(), files.end());
    for (const std::string &file : files) {
        if (file[0] == '.')
            continue;
        const std::string path = folder + "/" + file;
        // NAME.LANG.html or categories.LANG
        const size_t dot = file.find('.');
        const std::string base = file.substr(0, dot);
        std::string rest = dot == std::string::npos ? "" : file.substr(dot + 1);
        std::string text;
        if (base == "categories" && IsName(rest) && rest.find('.') == std::string::npos) {
            if (!ReadFile(path, text, error) || !ParseNames(text, path, m_names[rest], error))
                return false;
            continue;
        }
        const size_t html = rest.rfind(".html");
        if (html == std::string::npos || html + 5 != rest.size()) {
            error = path + ": not NAME.LANG.html nor categories.LANG";
            return false;
        }
        std::string language = rest.substr(0, html);
        std::transform(language.begin(), language.end(), language.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        if (!IsName(base) || language.empty() || language.find('.') != std::string::npos ||
            ParseAcceptLanguage(language).empty()) {
            error = path + ": not NAME.LANG.html nor categories.LANG";
            return false;
        }
        PageTemplate page;
        if (!ReadFile(path, text, error) || !page.Parse(text, path, base == "bypass", error))
            return false;
        if (base == "bypass")
            m_forms[language] = std::move(page);
        else
            m_pages[base][language] = std::move(page);
    }
    if (m_pages["default"].count("en") == 0) {
        error = folder + ": no default.en.html (the page of every policy)";
        return false;
    }
    return true;
}

const PageTemplate &TemplateSet::Page(const std::string &policy, const std::string &acceptLanguage,
                                      std::string &language) const
{
    auto found = m_pages.find(policy);
    if (found == m_pages.end() || policy.empty())
        found = m_pages.find("default");
    std::vector<std::string> languages;
    for (const auto &page : found->second)
        languages.push_back(page.first);
    const std::string fallback = found->second.count("en") ? "en" : languages.front();
    language = ChooseLanguage(acceptLanguage, languages, fallback);
    return found->second.at(language);
}

const PageTemplate *TemplateSet::Form(const std::string &language) const
{
    auto found = m_forms.find(language);
    if (found == m_forms.end())
        found = m_forms.find("en");
    return found == m_forms.end() ? nullptr : &found->second;
}

std::string TemplateSet::CategoryName(const std::string &code, const std::string &language) const
{
    for (const std::string &tongue : {language, std::string("en")}) {
        const auto names = m_names.find(tongue);
        if (names == m_names.end())
            continue;
        const auto name = names->second.find(code);
        if (name != names->second.end())
            return name->second;
    }
    return {};
}

std::shared_ptr<const TemplateSet> CurrentTemplates()
{
    const std::lock_guard<std::mutex> lock(g_currentMutex);
    return g_current;
}

void UseTemplates(std::shared_ptr<const TemplateSet> set)
{
    const std::lock_guard<std::mutex> lock(g_currentMutex);
    g_current = std::move(set);
}
