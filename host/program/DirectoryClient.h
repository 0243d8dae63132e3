// One connection to an LDAP directory (the OpenLDAP client library): binds
// as the section says, finds a user by its filter and learns their groups,
// each step within the section's time-out. Windows builds have none
// (DirectoriesSupported() is false there).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "DirectorySettings.h"
#include "Membership.h"

class DirectoryClient {
public:
    explicit DirectoryClient(const DirectorySettings &settings);
    ~DirectoryClient();
    DirectoryClient(const DirectoryClient &) = delete;
    DirectoryClient &operator=(const DirectoryClient &) = delete;

    // Connects and binds (again after a failure); false with the reason.
    bool Connect(std::string &error);
    enum class Outcome {
        Learnt,    // `out` holds it (a user the filter does not find: found = false)
        Failed,    // the directory could not tell; `error` says why
        Ambiguous, // the filter finds more than one entry for this user
    };
    Outcome LookUp(std::string_view user, Membership &out, std::string &error);
    // Whether a group by that name (a cn, or a DN) exists: 1 yes, 0 no, -1
    // the directory could not tell (`error` says why).
    int FindGroup(const std::string &group, std::string &error);

private:
    struct Connection;
    const DirectorySettings &m_settings;
    std::unique_ptr<Connection> m_connection;
};
