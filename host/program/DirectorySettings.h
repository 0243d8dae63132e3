// A [directory NAME] section of the policy file: an LDAP directory (OpenLDAP
// or Active Directory) that policies ask for their users' groups.
//
//     [directory school]
//     uri = ldap://dc1.school.example
//     base = dc=school,dc=example
//     bind-dn = cn=proxy,ou=services,dc=school,dc=example
//     bind-password-file = /etc/zype/ldap.secret
//     user-filter = (&(objectClass=person)(uid=%u))
//
// The other keys: start-tls (yes/no), ca-file, user-scope (sub, one, base),
// group-base (default: base), group-search (yes/no: look for groups whose
// member, uniqueMember or memberUid names the user, besides the user's
// memberOf), nested (yes/no: Active Directory's in-chain rule, groups within
// groups), cache-seconds (300), miss-seconds (30: a user not found),
// cache-entries (10000), timeout-seconds (5), retry-seconds (10: after a
// failure, look-ups fail at once for that long rather than each waiting).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DirectorySettings {
    std::string name;
    size_t line = 0;
    std::string uri;
    bool startTls = false;
    std::string caFile;
    std::string base;
    std::string bindDn;
    std::string bindPasswordFile;
    std::string bindPassword; // read from the file at load; never logged
    std::string userFilter = "(uid=%u)";
    std::string userScope = "sub";
    std::string groupBase; // "" means base
    bool groupSearch = true;
    bool nested = false;
    uint32_t cacheSeconds = 300;
    uint32_t missSeconds = 30;
    uint32_t cacheEntries = 10000;
    uint32_t timeoutSeconds = 5;
    uint32_t retrySeconds = 10;
    bool operator==(const DirectorySettings &) const = default;
};

// Takes one KEY = VALUE of a directory section; false with the reason. The
// password file's path is taken from `folder` when relative.
bool SetDirectoryKey(DirectorySettings &directory, std::string_view key, std::string_view value,
                     const std::string &folder, std::string &error);

// Checks a whole section (uri, base and a user filter with %u are needed) and
// reads its password file, which must be owner-only.
bool FinishDirectory(DirectorySettings &directory, std::string &error);

// Whether this build can ask directories (Windows builds cannot).
bool DirectoriesSupported();
