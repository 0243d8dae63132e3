#include "PolicyCheck.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "DirectoryClient.h"
#include "HostDescription.h"
#include "PolicyFile.h"
#include "PolicySelector.h"
#include "ZyPort/FileText.h"

namespace {

// Binds to each directory and looks up every group that a policy names.
int CheckDirectories(const std::string &path, const PolicySet &set)
{
    int status = 0;
    for (size_t index = 0; index < set.directories.size(); ++index) {
        const DirectorySettings &settings = set.directories[index];
        DirectoryClient client(settings);
        std::string error;
        if (!client.Connect(error)) {
            std::printf("%s: directory %s (line %zu): %s: cannot bind: %s\n", path.c_str(),
                        settings.name.c_str(), settings.line, settings.uri.c_str(), error.c_str());
            status = 1;
            continue;
        }
        std::printf("directory %s: %s: bound\n", settings.name.c_str(), settings.uri.c_str());
        std::vector<std::string> looked;
        for (const Policy &policy : set.policies) {
            if (policy.directoryIndex != index || policy.directory.empty())
                continue;
            for (const std::string &group : policy.groups) {
                if (std::find(looked.begin(), looked.end(), group) != looked.end())
                    continue;
                looked.push_back(group);
                const int found = client.FindGroup(group, error);
                if (found == 1)
                    continue;
                status = 1;
                std::printf("%s: policy %s (line %zu): group %s: %s\n", path.c_str(),
                            policy.name.c_str(), policy.line, group.c_str(),
                            found == 0 ? ("no such group in directory " + settings.name).c_str()
                                       : error.c_str());
            }
        }
    }
    return status;
}

} // namespace

int CheckPolicyFile(const std::string &path,
                    const std::function<int(const std::string &)> &checkConfiguration)
{
    const LoadedPolicies loaded = LoadPolicyFile(path);
    if (!loaded.ok) {
        std::printf("%s\n", loaded.error.c_str());
        return 1;
    }
    int status = 0;
    std::vector<std::string> checked;
    for (const Policy &policy : loaded.set.policies) {
        if (std::find(checked.begin(), checked.end(), policy.config) != checked.end())
            continue;
        checked.push_back(policy.config);
        std::printf("policy %s:\n", policy.name.c_str());
        status |= checkConfiguration(policy.config);
    }
    status |= CheckDirectories(path, loaded.set);
    for (const std::string &line : NeverMatching(loaded.set))
        std::printf("%s: warning: %s\n", path.c_str(), line.c_str());
    for (const Policy &policy : loaded.set.policies) {
        for (const TimeWindow &window : policy.time) {
            const std::string warning = LongNightWarning(window);
            if (!warning.empty())
                std::printf("%s: warning: policy %s (line %zu): time window %s\n", path.c_str(),
                            policy.name.c_str(), policy.line, warning.c_str());
        }
    }
    if (status == 0)
        std::printf(
            "%s: OK (%zu policies, %zu configurations%s)\n", path.c_str(),
            loaded.set.policies.size(), checked.size(),
            loaded.set.directories.empty()
                ? ""
                : (", " + std::to_string(loaded.set.directories.size()) + " directories").c_str());
    return status;
}

bool IsPolicyFile(const std::string &path)
{
    std::string text;
    std::string reason;
    return ZyPort::ReadTextFile(path, kMaxDescriptionBytes, text, reason) &&
           LooksLikePolicyFile(text);
}
