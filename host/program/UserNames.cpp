#include "UserNames.h"

#include "LineBlanks.h"

namespace {

// The quoted name at text[0] == '"': its length up to the closing quote.
size_t ReadQuoted(std::string_view text, std::string &name, std::string &error)
{
    name.clear();
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            return i + 1;
        if (c == '\\') {
            if (i + 1 == text.size() || (text[i + 1] != '"' && text[i + 1] != '\\')) {
                error = "in a quoted name, \\ goes before \" or \\ only";
                return 0;
            }
            name += text[++i];
            continue;
        }
        name += c;
    }
    error = "a quoted name has no closing quote";
    return 0;
}

bool CheckBare(std::string_view name, std::string &error)
{
    if (name.find_first_of(" \t,\"") == std::string_view::npos)
        return true;
    error = "'" + std::string(name) +
            "' holds a blank, a comma or a quote: one name a line (a comma between "
            "the names of users =), and a name with a blank, comma or quote in "
            "double quotes (\"bob x\")";
    return false;
}

} // namespace

bool ParseUserName(std::string_view text, std::string &name, std::string &error)
{
    text = TrimLineBlanks(text);
    if (text.empty()) {
        error = "an empty name";
        return false;
    }
    if (text.front() != '"') {
        if (!CheckBare(text, error))
            return false;
        name.assign(text);
        return true;
    }
    const size_t length = ReadQuoted(text, name, error);
    if (length == 0)
        return false;
    if (!TrimLineBlanks(text.substr(length)).empty()) {
        error = "text after the quoted name " + std::string(text.substr(0, length));
        return false;
    }
    if (name.empty()) {
        error = "an empty name";
        return false;
    }
    return true;
}

bool ParseUserList(std::string_view value, std::vector<std::string> &names, std::string &error)
{
    while (true) {
        value = TrimLineBlanks(value);
        size_t end = value.find(',');
        if (!value.empty() && value.front() == '"') {
            std::string ignored;
            const size_t length = ReadQuoted(value, ignored, error);
            if (length == 0)
                return false;
            end = value.find(',', length);
        }
        std::string name;
        if (!ParseUserName(value.substr(0, end), name, error))
            return false;
        names.push_back(std::move(name));
        if (end == std::string_view::npos)
            return true;
        value.remove_prefix(end + 1);
    }
}
