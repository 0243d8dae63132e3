#include "DirectoryClient.h"

#include <ldap.h>

#include <algorithm>
#include <sys/time.h>

#include "DirectoryNames.h"
#include "ZyPort/AsciiCase.h"

bool DirectoriesSupported() { return true; }

struct DirectoryClient::Connection {
    LDAP *ld = nullptr;
    ~Connection()
    {
        if (ld != nullptr)
            ldap_unbind_ext_s(ld, nullptr, nullptr);
    }
};

namespace {

// Owns what the library hands out.
struct Results {
    LDAPMessage *message = nullptr;
    ~Results() { ldap_msgfree(message); }
};

struct Values {
    berval **values = nullptr;
    ~Values() { ldap_value_free_len(values); }
};

struct Text {
    char *text = nullptr;
    ~Text() { ldap_memfree(text); }
};

int ScopeOf(const std::string &scope)
{
    if (scope == "base")
        return LDAP_SCOPE_BASE;
    return scope == "one" ? LDAP_SCOPE_ONELEVEL : LDAP_SCOPE_SUBTREE;
}

// The step, the library's word for the result, and what the connection adds
// (a TLS certificate that does not verify, say).
std::string Reason(LDAP *ld, const char *step, int rc)
{
    std::string reason = std::string(step) + ": " + ldap_err2string(rc);
    char *detail = nullptr;
    if (ld != nullptr && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &detail) == 0 &&
        detail != nullptr) {
        // The library's own placeholder says nothing more.
        const std::string_view text = detail;
        if (!text.empty() && text != "(unknown error code)" && text != ldap_err2string(rc))
            reason += " (" + std::string(text) + ")";
        ldap_memfree(detail);
    }
    return reason;
}

// Whether the connection is to be dropped and made again.
bool Broken(int rc)
{
    return rc == LDAP_SERVER_DOWN || rc == LDAP_TIMEOUT || rc == LDAP_CONNECT_ERROR ||
           rc == LDAP_TIMELIMIT_EXCEEDED || rc == LDAP_UNAVAILABLE || rc == LDAP_BUSY;
}

} // namespace

DirectoryClient::DirectoryClient(const DirectorySettings &settings) : m_settings(settings) {}

DirectoryClient::~DirectoryClient() = default;

bool DirectoryClient::Connect(std::string &error)
{
    m_connection.reset();
    auto made = std::make_unique<Connection>();
    int rc = ldap_initialize(&made->ld, m_settings.uri.c_str());
    if (rc != LDAP_SUCCESS) {
        error = Reason(nullptr, "uri", rc);
        return false;
    }
    const int version = LDAP_VERSION3;
    timeval limit{static_cast<time_t>(m_settings.timeoutSeconds), 0};
    ldap_set_option(made->ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(made->ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // The connection's own time-out, then that of every synchronous step.
    ldap_set_option(made->ld, LDAP_OPT_NETWORK_TIMEOUT, &limit);
    ldap_set_option(made->ld, LDAP_OPT_TIMEOUT, &limit);
    // And the time the server may spend on a search.
    const int serverLimit = static_cast<int>(m_settings.timeoutSeconds);
    ldap_set_option(made->ld, LDAP_OPT_TIMELIMIT, &serverLimit);
    if (!m_settings.caFile.empty()) {
        const int demand = LDAP_OPT_X_TLS_DEMAND;
        const int fresh = 0;
        ldap_set_option(made->ld, LDAP_OPT_X_TLS_CACERTFILE, m_settings.caFile.c_str());
        ldap_set_option(made->ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
        ldap_set_option(made->ld, LDAP_OPT_X_TLS_NEWCTX, &fresh);
    }
    if (m_settings.startTls &&
        (rc = ldap_start_tls_s(made->ld, nullptr, nullptr)) != LDAP_SUCCESS) {
        error = Reason(made->ld, "StartTLS", rc);
        return false;
    }
    berval password{};
    password.bv_val = const_cast<char *>(m_settings.bindPassword.c_str());
    password.bv_len = m_settings.bindPassword.size();
    rc = ldap_sasl_bind_s(made->ld, m_settings.bindDn.empty() ? nullptr : m_settings.bindDn.c_str(),
                          LDAP_SASL_SIMPLE, &password, nullptr, nullptr, nullptr);
    if (rc != LDAP_SUCCESS) {
        error = Reason(made->ld, m_settings.bindDn.empty() ? "anonymous bind" : "bind", rc);
        return false;
    }
    m_connection = std::move(made);
    return true;
}

DirectoryClient::Outcome DirectoryClient::LookUp(std::string_view user, Membership &out,
                                                 std::string &error)
{
    // A connection that broke since its last use (the directory restarted)
    // is made again once; one that timed out is not waited for twice.
    const bool reused = m_connection != nullptr;
    if (!reused && !Connect(error))
        return Outcome::Failed;
    out = Membership();
    timeval limit{static_cast<time_t>(m_settings.timeoutSeconds), 0};
    const std::string filter = UserFilter(m_settings.userFilter, user);
    char memberOf[] = "memberOf";
    char *attributes[] = {memberOf, nullptr};
    Results users;
    int rc = ldap_search_ext_s(m_connection->ld, m_settings.base.c_str(),
                               ScopeOf(m_settings.userScope), filter.c_str(), attributes, 0,
                               nullptr, nullptr, &limit, 2, &users.message);
    if (rc == LDAP_SERVER_DOWN && reused) {
        if (!Connect(error))
            return Outcome::Failed;
        ldap_msgfree(users.message);
        users.message = nullptr;
        rc = ldap_search_ext_s(m_connection->ld, m_settings.base.c_str(),
                               ScopeOf(m_settings.userScope), filter.c_str(), attributes, 0,
                               nullptr, nullptr, &limit, 2, &users.message);
    }
    if (rc == LDAP_SIZELIMIT_EXCEEDED ||
        (rc == LDAP_SUCCESS && ldap_count_entries(m_connection->ld, users.message) > 1)) {
        error = "the user filter finds more than one entry for this user";
        return Outcome::Ambiguous;
    }
    if (rc == LDAP_NO_SUCH_OBJECT)
        rc = LDAP_SUCCESS; // a base that does not exist holds no user
    if (rc != LDAP_SUCCESS) {
        error = Reason(m_connection->ld, "user search", rc);
        if (Broken(rc))
            m_connection.reset();
        return Outcome::Failed;
    }
    LDAPMessage *entry = ldap_first_entry(m_connection->ld, users.message);
    if (entry == nullptr)
        return Outcome::Learnt;
    out.found = true;
    Text dn{ldap_get_dn(m_connection->ld, entry)};
    const auto addGroup = [&out](std::string_view groupDn) {
        std::string normal = NormalDn(groupDn);
        if (std::find(out.groupDns.begin(), out.groupDns.end(), normal) != out.groupDns.end())
            return;
        std::string cn = FirstCn(normal);
        if (!cn.empty())
            out.groupCns.push_back(std::move(cn));
        out.groupDns.push_back(std::move(normal));
    };
    Values memberOfValues{ldap_get_values_len(m_connection->ld, entry, memberOf)};
    for (berval **value = memberOfValues.values; value != nullptr && *value != nullptr; ++value)
        addGroup(std::string_view((*value)->bv_val, (*value)->bv_len));
    if (!m_settings.groupSearch || dn.text == nullptr)
        return Outcome::Learnt;
    const std::string userDn = EscapeFilterValue(dn.text);
    const std::string member = m_settings.nested ? "member:1.2.840.113556.1.4.1941:=" : "member=";
    const std::string groups = "(|(" + member + userDn + ")(uniqueMember=" + userDn +
                               ")(memberUid=" + EscapeFilterValue(user) + "))";
    const std::string &groupBase =
        m_settings.groupBase.empty() ? m_settings.base : m_settings.groupBase;
    char noAttributes[] = LDAP_NO_ATTRS;
    char *onlyDn[] = {noAttributes, nullptr};
    Results found;
    rc = ldap_search_ext_s(m_connection->ld, groupBase.c_str(), LDAP_SCOPE_SUBTREE, groups.c_str(),
                           onlyDn, 0, nullptr, nullptr, &limit, 0, &found.message);
    if (rc == LDAP_NO_SUCH_OBJECT)
        return Outcome::Learnt;
    if (rc != LDAP_SUCCESS) {
        error = Reason(m_connection->ld, "group search", rc);
        if (Broken(rc))
            m_connection.reset();
        return Outcome::Failed;
    }
    for (LDAPMessage *group = ldap_first_entry(m_connection->ld, found.message); group != nullptr;
         group = ldap_next_entry(m_connection->ld, group)) {
        Text groupDn{ldap_get_dn(m_connection->ld, group)};
        if (groupDn.text != nullptr)
            addGroup(groupDn.text);
    }
    return Outcome::Learnt;
}

int DirectoryClient::FindGroup(const std::string &group, std::string &error)
{
    if (m_connection == nullptr && !Connect(error))
        return -1;
    timeval limit{static_cast<time_t>(m_settings.timeoutSeconds), 0};
    const bool byDn = IsDnName(group);
    const std::string &groupBase =
        m_settings.groupBase.empty() ? m_settings.base : m_settings.groupBase;
    const std::string filter =
        byDn ? "(objectClass=*)"
             : "(&(cn=" + EscapeFilterValue(group) +
                   ")(|(objectClass=groupOfNames)(objectClass=groupOfUniqueNames)"
                   "(objectClass=posixGroup)(objectClass=group)))";
    char noAttributes[] = LDAP_NO_ATTRS;
    char *onlyDn[] = {noAttributes, nullptr};
    Results found;
    const int rc = ldap_search_ext_s(m_connection->ld, byDn ? group.c_str() : groupBase.c_str(),
                                     byDn ? LDAP_SCOPE_BASE : LDAP_SCOPE_SUBTREE, filter.c_str(),
                                     onlyDn, 0, nullptr, nullptr, &limit, 0, &found.message);
    if (rc == LDAP_NO_SUCH_OBJECT)
        return 0;
    if (rc != LDAP_SUCCESS) {
        error = Reason(m_connection->ld, "group search", rc);
        return -1;
    }
    return ldap_count_entries(m_connection->ld, found.message) > 0 ? 1 : 0;
}
