#include "PolicyCheck.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "HostDescription.h"
#include "PolicyFile.h"
#include "PolicySelector.h"
#include "ZyPort/FileText.h"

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
        std::printf("%s: OK (%zu policies, %zu configurations)\n", path.c_str(),
                    loaded.set.policies.size(), checked.size());
    return status;
}

bool IsPolicyFile(const std::string &path)
{
    std::string text;
    std::string reason;
    return ZyPort::ReadTextFile(path, kMaxDescriptionBytes, text, reason) &&
           LooksLikePolicyFile(text);
}
