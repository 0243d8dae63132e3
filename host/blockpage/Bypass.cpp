#include "Bypass.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <sstream>

#include "Grants.h"

namespace {

constexpr int64_t kTokenSeconds = 15 * 60;

std::string Lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::vector<std::string> Split(std::string_view text, char by)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = text.find(by, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace

bool BypassRules::AddRule(std::string_view rule, std::string &error)
{
    const size_t eq = rule.find('=');
    const std::string policy(rule.substr(0, eq));
    if (eq == std::string_view::npos || !IsGrantWord(policy)) {
        error = "--bypass " + std::string(rule) + ": not POLICY=CODE,CODE";
        return false;
    }
    for (const std::string &code : Split(rule.substr(eq + 1), ',')) {
        if (!IsGrantWord(code)) {
            error = "--bypass " + std::string(rule) + ": not POLICY=CODE,CODE";
            return false;
        }
        m_rules[policy].insert(code);
    }
    return true;
}

bool BypassRules::CheckNever(const std::map<std::string, std::string> &englishNames,
                             std::string &error) const
{
    for (const auto &[policy, codes] : m_rules) {
        for (const std::string &code : codes) {
            const auto name = englishNames.find(code);
            if (name == englishNames.end())
                continue;
            const std::string lower = Lower(name->second);
            if (lower.find("malware") != std::string::npos ||
                lower.find("phishing") != std::string::npos) {
                error = "--bypass " + policy + "=" + code + ": " + name->second +
                        " is never opened by a bypass";
                return false;
            }
        }
    }
    return true;
}

bool BypassRules::LoadPasswords(const std::string &text, const std::string &name,
                                std::string &error)
{
    m_teachers.clear();
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> fields = Split(line, ':');
        const std::string at = name + ":" + std::to_string(number) + ": ";
        if (fields.size() != 3 || !IsGrantWord(fields[0]) || fields[2].empty()) {
            error = at + "not \"user:HASH:POLICY,POLICY\"";
            return false;
        }
        if (fields[1].rfind("$y$", 0) != 0 && fields[1].rfind("$6$", 0) != 0) {
            error = at + "not a yescrypt ($y$) or SHA-512 ($6$) hash of crypt(3)";
            return false;
        }
        Teacher teacher{fields[1], {}};
        for (const std::string &policy : Split(fields[2], ','))
            teacher.policies.insert(policy);
        if (!m_teachers.emplace(fields[0], std::move(teacher)).second) {
            error = at + fields[0] + " given twice";
            return false;
        }
    }
    return true;
}

bool BypassRules::Allows(const std::string &policy, const std::string &code) const
{
    const auto rule = m_rules.find(policy);
    return rule != m_rules.end() && rule->second.count(code) != 0;
}

bool BypassRules::Grantor(const std::string &user, const std::string &password,
                          const std::string &policy) const
{
    const auto teacher = m_teachers.find(user);
    if (teacher == m_teachers.end())
        return false;
    if (!PasswordMatches(password, teacher->second.hash))
        return false;
    return teacher->second.policies.count("*") != 0 || teacher->second.policies.count(policy) != 0;
}

bool PasswordMatches(const std::string &password, const std::string &hash)
{
    if (password.empty() || password.size() > 512)
        return false;
    crypt_data data{};
    const char *made = crypt_rn(password.c_str(), hash.c_str(), &data, sizeof data);
    if (made == nullptr || made[0] == '*')
        return false;
    const std::string_view result(made);
    return result.size() == hash.size() &&
           CRYPTO_memcmp(result.data(), hash.data(), hash.size()) == 0;
}

std::string FormToken(std::string_view key, std::string_view page, int64_t now)
{
    const std::string stamp = std::to_string(now);
    return stamp + "." + GrantMac(key, "form\n" + stamp + "\n" + std::string(page));
}

bool TokenValid(std::string_view key, std::string_view token, std::string_view page, int64_t now)
{
    const size_t dot = token.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 18)
        return false;
    int64_t made = 0;
    for (const char c : token.substr(0, dot)) {
        if (c < '0' || c > '9')
            return false;
        made = made * 10 + (c - '0');
    }
    if (made > now || now - made > kTokenSeconds)
        return false;
    const std::string expected = FormToken(key, page, made);
    return token.size() == expected.size() &&
           CRYPTO_memcmp(token.data(), expected.data(), expected.size()) == 0;
}
