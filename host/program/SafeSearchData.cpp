#include "SafeSearch.h"

#include <algorithm>

#include "LineBlanks.h"
#include "ZyPort/FileText.h"
#include "ZyPort/Module.h"

namespace {

constexpr size_t kMaxDataFileBytes = 1024 * 1024;

bool IsHostByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// A host name as the table keeps it: lower case, letters, digits, '-' and
// '.'; no label empty or starting or ending with '-'.
bool IsHostName(std::string_view name)
{
    if (name.empty() || name.size() > 253 || !std::all_of(name.begin(), name.end(), IsHostByte))
        return false;
    while (true) {
        const size_t dot = name.find('.');
        const std::string_view label = name.substr(0, dot);
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        if (dot == std::string_view::npos)
            return true;
        name.remove_prefix(dot + 1);
    }
}

// A parameter's key and value: bytes that need no escape in a query.
bool IsQueryWord(std::string_view word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.' || c == '_' || c == '~';
    });
}
class DataParser {
public:
    explicit DataParser(std::vector<SafeSearchEngine> &engines,
                        std::unordered_map<std::string, size_t> &engineOf)
        : m_engines(engines), m_engineOf(engineOf)
    {}
    bool Line(std::string_view line, size_t number, std::string &error);
    bool Finish(std::string &error);

private:
    bool EndEngine(std::string &error);
    bool Entry(std::string_view key, std::string_view value, std::string &error);

    std::vector<SafeSearchEngine> &m_engines;
    std::unordered_map<std::string, size_t> &m_engineOf;
    size_t m_nNames = 0; // of the engine being read
};

bool DataParser::EndEngine(std::string &error)
{
    if (m_engines.empty())
        return true;
    const SafeSearchEngine &engine = m_engines.back();
    const std::string which =
        "engine " + engine.name + " (line " + std::to_string(engine.line) + ")";
    if (m_nNames == 0) {
        error = which + " has no names";
        return false;
    }
    const bool search = !engine.safeName.empty();
    const bool video = !engine.strictName.empty() || !engine.moderateName.empty();
    if (search == video) {
        error = which + " needs either safe-name or strict-name and moderate-name";
        return false;
    }
    if (video && (engine.strictName.empty() || engine.moderateName.empty())) {
        error = which + " needs both strict-name and moderate-name";
        return false;
    }
    if (video && !engine.parameter.empty()) {
        error = which + ": a parameter belongs to an engine with a safe-name";
        return false;
    }
    return true;
}

bool DataParser::Entry(std::string_view key, std::string_view value, std::string &error)
{
    SafeSearchEngine &engine = m_engines.back();
    const auto host = [&](std::string &field) {
        if (!field.empty()) {
            error = std::string(key) + " is given twice in engine " + engine.name;
            return false;
        }
        if (!IsHostName(value)) {
            error = std::string(key) + " " + std::string(value) + " is not a host name";
            return false;
        }
        field = std::string(value);
        return true;
    };
    if (value.empty()) {
        error = std::string(key) + " has no value";
        return false;
    }
    if (key == "safe-name")
        return host(engine.safeName);
    if (key == "strict-name")
        return host(engine.strictName);
    if (key == "moderate-name")
        return host(engine.moderateName);
    if (key == "parameter") {
        const size_t equals = value.find('=');
        if (!engine.parameter.empty()) {
            error = "parameter is given twice in engine " + engine.name;
            return false;
        }
        if (equals == std::string_view::npos || !IsQueryWord(value.substr(0, equals)) ||
            !IsQueryWord(value.substr(equals + 1))) {
            error = "parameter " + std::string(value) +
                    " is not KEY=VALUE of letters, digits, '-', '.', '_' or '~'";
            return false;
        }
        engine.parameter = std::string(value);
        return true;
    }
    if (key == "names") {
        while (!value.empty()) {
            const size_t blank = value.find_first_of(" \t");
            const std::string_view name = value.substr(0, blank);
            value = TrimLineBlanks(value.substr(name.size()));
            if (!IsHostName(name)) {
                error = "name " + std::string(name) + " is not a host name in lower case";
                return false;
            }
            const auto [where, fresh] = m_engineOf.emplace(std::string(name), m_engines.size() - 1);
            if (!fresh) {
                error = "name " + std::string(name) + " is given twice (engine " +
                        m_engines[where->second].name + ")";
                return false;
            }
            ++m_nNames;
        }
        return true;
    }
    error = "unknown key " + std::string(key) +
            " (names, safe-name, parameter, strict-name, moderate-name)";
    return false;
}

bool DataParser::Line(std::string_view line, size_t number, std::string &error)
{
    line = TrimLineBlanks(line);
    if (line.empty() || line.front() == '#')
        return true;
    if (line.front() == '[') {
        const std::string_view inner =
            line.back() == ']' ? TrimLineBlanks(line.substr(1, line.size() - 2)) : "";
        const std::string_view name = inner.size() > 7 && inner.substr(0, 7) == "engine "
                                          ? TrimLineBlanks(inner.substr(7))
                                          : "";
        if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
            error = "a section is [engine NAME], with a name of one word";
            return false;
        }
        if (!EndEngine(error))
            return false;
        for (const SafeSearchEngine &earlier : m_engines) {
            if (earlier.name == name) {
                error = "engine " + std::string(name) + " is named twice (line " +
                        std::to_string(earlier.line) + ")";
                return false;
            }
        }
        m_engines.push_back(SafeSearchEngine{std::string(name), number, {}, {}, {}, {}});
        m_nNames = 0;
        return true;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        error = "expected KEY = VALUE";
        return false;
    }
    if (m_engines.empty()) {
        error = "an entry before the first [engine NAME]";
        return false;
    }
    return Entry(TrimLineBlanks(line.substr(0, equals)), TrimLineBlanks(line.substr(equals + 1)),
                 error);
}

bool DataParser::Finish(std::string &error)
{
    if (!EndEngine(error))
        return false;
    if (m_engines.empty()) {
        error = "no [engine NAME] section";
        return false;
    }
    return true;
}

std::string &ChosenFile()
{
    static std::string path;
    return path;
}
} // namespace

bool SafeSearchTable::Parse(std::string_view text, std::string &error)
{
    m_engines.clear();
    m_engineOf.clear();
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') {
        error = "line " + std::to_string(lines + 1) +
                ": its last line has no line end; the file may have been cut short";
        return false;
    }
    DataParser parser(m_engines, m_engineOf);
    size_t number = 0;
    std::string what;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        ++number;
        if (!parser.Line(text.substr(0, end), number, what)) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        }
        text.remove_prefix(end + 1);
    }
    if (!parser.Finish(what)) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    }
    return true;
}

bool SafeSearchTable::Load(const std::string &path, std::string &error)
{
    std::string text;
    std::string reason;
    if (!ZyPort::ReadTextFile(path, kMaxDataFileBytes, text, reason)) {
        error = path + ": cannot read: " + reason;
        return false;
    }
    if (!Parse(text, reason)) {
        error = path + ": " + reason;
        return false;
    }
    return true;
}
void UseSafeSearchFile(std::string path) { ChosenFile() = std::move(path); }

std::string DefaultSafeSearchFile(const std::string &programPath)
{
    const char sep = ZyPort::PathSeparator();
    std::string prefix = programPath;
    for (int up = 0; up < 2; ++up) {
        while (!prefix.empty() && (prefix.back() == '/' || prefix.back() == '\\'))
            prefix.pop_back();
        const size_t last = prefix.find_last_of("/\\");
        prefix = last == std::string::npos ? std::string() : prefix.substr(0, last);
    }
    return prefix + sep + "share" + sep + "zype" + sep + "safe-search.conf";
}

const std::string &SafeSearchFile()
{
    std::string &path = ChosenFile();
    if (path.empty()) {
        uint32_t error = 0;
        path = DefaultSafeSearchFile(ZyPort::GetModuleFilePath(nullptr, &error));
    }
    return path;
}
