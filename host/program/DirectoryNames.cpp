#include "DirectoryNames.h"

#include <cstdio>

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool Blank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::string EscapeFilterValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '*' || c == '(' || c == ')' || c == '\\' || byte < 0x20 || byte >= 0x7f) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "\\%02x", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string UserFilter(std::string_view filter, std::string_view user)
{
    const std::string escaped = EscapeFilterValue(user);
    std::string out;
    for (size_t i = 0; i < filter.size(); ++i) {
        if (filter[i] == '%' && i + 1 < filter.size() && filter[i + 1] == 'u') {
            out += escaped;
            ++i;
        } else if (filter[i] == '%' && i + 1 < filter.size() && filter[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            out += filter[i];
        }
    }
    return out;
}

bool ValidUserFilter(std::string_view filter, std::string &error)
{
    bool user = false;
    int depth = 0;
    for (size_t i = 0; i < filter.size(); ++i) {
        if (filter[i] == '(')
            ++depth;
        else if (filter[i] == ')' && --depth < 0)
            break;
        if (filter[i] != '%')
            continue;
        const char next = i + 1 < filter.size() ? filter[i + 1] : '\0';
        if (next != 'u' && next != '%') {
            error = "user-filter: '%' is followed by neither 'u' (the user) nor '%'";
            return false;
        }
        user = user || next == 'u';
        ++i;
    }
    if (depth != 0 || filter.empty() || filter.front() != '(' || filter.back() != ')') {
        error = "user-filter: not one parenthesised LDAP filter";
        return false;
    }
    if (!user) {
        error = "user-filter: names no %u (the user)";
        return false;
    }
    return true;
}

std::string NormalDn(std::string_view dn)
{
    std::string out;
    bool skipBlanks = true;
    for (size_t i = 0; i < dn.size(); ++i) {
        const char c = dn[i];
        if (c == '\\' && i + 1 < dn.size()) {
            out += c;
            out += Lower(dn[++i]);
            skipBlanks = false;
            continue;
        }
        if (Blank(c) && skipBlanks)
            continue;
        if (c == ',' || c == '+' || c == '=') {
            while (!out.empty() && Blank(out.back()) &&
                   !(out.size() >= 2 && out[out.size() - 2] == '\\'))
                out.pop_back();
            out += c;
            skipBlanks = true;
            continue;
        }
        out += Lower(c);
        skipBlanks = false;
    }
    while (!out.empty() && Blank(out.back()) && !(out.size() >= 2 && out[out.size() - 2] == '\\'))
        out.pop_back();
    return out;
}

std::string FirstCn(std::string_view dn)
{
    const std::string normal = NormalDn(dn);
    if (normal.rfind("cn=", 0) != 0)
        return {};
    size_t end = 3;
    while (end < normal.size() && normal[end] != ',' && normal[end] != '+')
        end += normal[end] == '\\' ? 2 : 1;
    return normal.substr(3, end - 3);
}

bool IsDnName(std::string_view group) { return group.find('=') != std::string_view::npos; }
