// Directories in a build without an LDAP client (Windows): refused at load.
#include "DirectoryClient.h"

struct DirectoryClient::Connection {};

bool DirectoriesSupported() { return false; }

DirectoryClient::DirectoryClient(const DirectorySettings &settings) : m_settings(settings) {}

DirectoryClient::~DirectoryClient() = default;

bool DirectoryClient::Connect(std::string &error)
{
    error = "directories are not supported on Windows builds";
    return false;
}

DirectoryClient::Outcome DirectoryClient::LookUp(std::string_view, Membership &, std::string &error)
{
    Connect(error);
    return Outcome::Failed;
}

int DirectoryClient::FindGroup(const std::string &, std::string &error)
{
    Connect(error);
    return -1;
}
