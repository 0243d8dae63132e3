// Texts of LDAP: a value put into a search filter (RFC 4515), a filter with
// the user's name, and distinguished names compared as the directory does.
#pragma once

#include <string>
#include <string_view>

// The value escaped for a filter: '*', '(', ')', '\' and NUL (and every byte
// outside printable ASCII) as "\XX".
std::string EscapeFilterValue(std::string_view value);

// `filter` with every "%u" replaced by the escaped user name and "%%" by "%".
std::string UserFilter(std::string_view filter, std::string_view user);

// Whether a user filter is usable: it names %u and has no other '%' code.
bool ValidUserFilter(std::string_view filter, std::string &error);

// A DN for comparing: ASCII lower case, blanks around ',', '+' and '=' left
// out (escaped characters kept as written).
std::string NormalDn(std::string_view dn);

// The value of the DN's first RDN when its type is cn ("teachers" for
// "cn=teachers,ou=groups,..."), normalised; "" otherwise.
std::string FirstCn(std::string_view dn);

// Whether a group name of a policy is a DN (holds '=') rather than a cn.
bool IsDnName(std::string_view group);
