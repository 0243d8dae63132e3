#include "CheckAs.h"

#include <algorithm>
#include <cstdio>

#include "ConfigSource.h"
#include "FilterEngine.h"
#include "PolicyCheck.h"
#include "PolicyFile.h"
#include "RatingDatabaseWatch.h"
#include "StateFolder.h"
#include "VerdictWords.h"
#include "ZyPort/FileText.h"
#include "ZyPort/Ini.h"
#include "ZyPort/Module.h"

namespace {

bool IsAbsolute(const std::string &path)
{
    return (!path.empty() && (path[0] == '/' || path[0] == '\\')) ||
           (path.size() > 2 && path[1] == ':');
}

class Collected {
public:
    explicit Collected(std::vector<ZyPort::AccessCheck> &out) : m_out(out) {}
    void Add(const std::string &path, bool folder)
    {
        if (path.empty() || !ZyPort::PathExists(path))
            return;
        const auto same = [&](const ZyPort::AccessCheck &c) { return c.path == path; };
        if (std::find_if(m_out.begin(), m_out.end(), same) != m_out.end())
            return;
        ZyPort::AccessCheck check;
        check.path = path;
        check.folder = folder;
        m_out.push_back(check);
    }

private:
    std::vector<ZyPort::AccessCheck> &m_out;
};

// A configuration and what its rating library reads: the control file (its
// name from szZyufeInitArg1, beside the library unless a full path), then
// the database and snapshot folder that the control file names.
void AddConfiguration(Collected &files, const std::string &config, const std::string &libraries)
{
    files.Add(config, false);
    const LoadedConfiguration loaded = LoadConfigurationFile(config);
    if (!loaded.ok)
        return;
    const std::string control = RatingControlOf(loaded.config, libraries);
    files.Add(control, false);
    if (!ZyPort::PathExists(control))
        return;
    char value[1024] = {};
    for (const char *key : {"Database", "Snapshots"}) {
        value[0] = '\0';
        ZyPort::IniGetString("Engine", key, "", value, sizeof value, control.c_str());
        std::string named = value;
        if (named.empty())
            continue;
        if (!IsAbsolute(named))
            named = libraries + named;
        files.Add(named, key[0] == 'S');
    }
}

} // namespace

std::vector<ZyPort::AccessCheck> FilesOfHelper(const std::string &path)
{
    std::vector<ZyPort::AccessCheck> out;
    Collected files(out);
    const std::string library = FilterEngine::LibraryPath();
    const std::string libraries = ZyPort::SplitDriveAndFolder(library);
    if (IsPolicyFile(path)) {
        files.Add(path, false);
        const LoadedPolicies loaded = LoadPolicyFile(path);
        for (const std::string &users : loaded.set.usedFiles)
            files.Add(users, false);
        for (const Policy &policy : loaded.set.policies)
            AddConfiguration(files, policy.config, libraries);
    } else {
        AddConfiguration(files, path, libraries);
    }
    files.Add(library, false);
    for (const char *peer : {"Zidarir", "ZyQelDbg"})
        files.Add(libraries + peer + ".dll", false);
    files.Add(StateFolder(), true);
    return out;
}

int CheckAs(const std::string &path, const std::string &user)
{
    std::vector<ZyPort::AccessCheck> checks = FilesOfHelper(path);
    std::string reason;
    if (!ZyPort::CheckAccessAs(user, checks, reason)) {
        std::printf("--as %s: %s\n", user.c_str(), reason.c_str());
        return 1;
    }
    size_t refused = 0;
    for (const auto &check : checks) {
        if (check.problem.empty())
            continue;
        ++refused;
        std::printf("%s: error: user %s cannot %s it (%s); a helper run as %s cannot serve\n",
                    check.path.c_str(), user.c_str(),
                    check.folder ? "read, write and enter" : "read", check.problem.c_str(),
                    user.c_str());
    }
    if (refused != 0)
        return 1;
    std::printf("as user %s: OK (%zu files and folders a helper uses)\n", user.c_str(),
                checks.size());
    return 0;
}
