// Who may open a blocked site for a while, and for which categories:
//
//   --bypass POLICY=CODE,CODE   the categories a teacher may open for the
//                               pupils of that policy (none by default)
//   --passwords FILE            "user:HASH:POLICY,POLICY" lines (or "*" for every
//                               policy): the teachers, each with the hash of
//                               their password as crypt(3) makes it (yescrypt
//                               "$y$" or SHA-512 "$6$"; no other kind is taken)
//
// A category whose English name speaks of malware or phishing is never opened:
// a --bypass that names one is refused at start.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct Teacher {
    std::string hash;
    std::set<std::string> policies; // "*": every policy
};

class BypassRules {
public:
    // "POLICY=CODE,CODE"; false with the reason.
    bool AddRule(std::string_view rule, std::string &error);
    // Refuses every rule whose category `englishNames` names as malware or
    // phishing.
    bool CheckNever(const std::map<std::string, std::string> &englishNames,
                    std::string &error) const;
    // The password file; false with "FILE:LINE: what".
    bool LoadPasswords(const std::string &text, const std::string &name, std::string &error);

    bool Any() const { return !m_rules.empty(); }
    // Whether the policy's pupils may have this category opened.
    bool Allows(const std::string &policy, const std::string &code) const;
    // Whether the teacher's password matches and they may grant for the policy.
    bool Grantor(const std::string &user, const std::string &password,
                 const std::string &policy) const;

private:
    std::map<std::string, std::set<std::string>> m_rules;
    std::map<std::string, Teacher> m_teachers;
};

// Whether the password matches a "$y$" or "$6$" hash of crypt(3).
bool PasswordMatches(const std::string &password, const std::string &hash);

// The form's token: bound to the request it was shown for and to the time it
// was made, signed with the grant key; it is good for 15 minutes.
std::string FormToken(std::string_view key, std::string_view page, int64_t now);
bool TokenValid(std::string_view key, std::string_view token, std::string_view page, int64_t now);
