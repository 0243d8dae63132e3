#include "PolicySelector.h"

#include <algorithm>

#include "ZyPort/AsciiCase.h"

namespace {

bool NamesUser(const Policy &policy, std::string_view user)
{
    if (user.empty() || user == "-")
        return false;
    return std::any_of(policy.users.begin(), policy.users.end(), [user](const std::string &name) {
        return ZyPort::EqualsNoCase(name, user);
    });
}

bool FromSource(const Policy &policy, const ClientAddress &address)
{
    return std::any_of(policy.sources.begin(), policy.sources.end(),
                       [&address](const AddressNetwork &net) { return net.Contains(address); });
}

bool KnownUser(std::string_view user) { return !user.empty() && user != "-"; }

// Whether the membership satisfies the policy's directory conditions.
bool TakesMember(const Policy &policy, const Membership &membership)
{
    if (policy.directoryFound && !membership.found)
        return false;
    return !policy.hasGroups ||
           std::any_of(policy.groups.begin(), policy.groups.end(),
                       [&membership](const std::string &group) { return membership.In(group); });
}

// Whether every request that `later` takes is taken by `earlier` too.
bool TakesWhole(const Policy &earlier, const Policy &later)
{
    // Memberships are the directory's: not compared here.
    if (earlier.NeedsDirectory())
        return false;
    if (earlier.hasSources) {
        if (!later.hasSources)
            return false;
        for (const AddressNetwork &inner : later.sources) {
            if (std::none_of(earlier.sources.begin(), earlier.sources.end(),
                             [&inner](const AddressNetwork &net) { return net.Covers(inner); }))
                return false;
        }
    }
    if (earlier.hasUsers) {
        if (!later.hasUsers)
            return false;
        for (const std::string &user : later.users) {
            if (!NamesUser(earlier, user))
                return false;
        }
    }
    if (earlier.hasTime) {
        if (!later.hasTime)
            return false;
        for (int day = 0; day < 7; ++day) {
            for (int minute = 0; minute < 24 * 60; ++minute) {
                const WeekMoment at{day, minute};
                if (AnyHolds(later.time, at) && !AnyHolds(earlier.time, at))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

size_t ChoosePolicy(const PolicySet &set, const PolicyRequest &request)
{
    const PolicyChoice choice =
        ChoosePolicy(set, request, [](size_t, std::string_view, std::string &why) {
            why = "no directory is asked";
            return nullptr;
        });
    return choice.index;
}

PolicyChoice ChoosePolicy(const PolicySet &set, const PolicyRequest &request,
                          const MembershipOf &membershipOf)
{
    PolicyChoice choice;
    ClientAddress address;
    const bool known = ParseClientAddress(request.client, address);
    for (size_t i = 0; i < set.policies.size(); ++i) {
        const Policy &policy = set.policies[i];
        if (policy.hasSources && (!known || !FromSource(policy, address)))
            continue;
        if (policy.hasUsers && !NamesUser(policy, request.user))
            continue;
        if (policy.hasTime && !AnyHolds(policy.time, request.at))
            continue;
        if (policy.NeedsDirectory()) {
            // No user is in no group: nothing to ask.
            if (!KnownUser(request.user))
                continue;
            const Membership *membership =
                membershipOf(policy.directoryIndex, request.user, choice.why);
            if (membership == nullptr) {
                choice.undecided = true;
                return choice;
            }
            if (!TakesMember(policy, *membership))
                continue;
        }
        choice.index = i;
        return choice;
    }
    return choice;
}

std::vector<std::string> NeverMatching(const PolicySet &set)
{
    std::vector<std::string> found;
    for (size_t i = 0; i < set.policies.size(); ++i) {
        const Policy &policy = set.policies[i];
        const std::string head =
            "policy " + policy.name + " (line " + std::to_string(policy.line) + ")";
        if (policy.hasUsers && policy.users.empty()) {
            found.push_back(head + ": its users condition names nobody; it can never match");
            continue;
        }
        for (size_t j = 0; j < i; ++j) {
            const Policy &earlier = set.policies[j];
            if (!TakesWhole(earlier, policy))
                continue;
            found.push_back(head + " can never match: policy " + earlier.name +
                            " before it takes " +
                            (earlier.TakesEveryone() ? "everyone" : "every request it would take"));
            break;
        }
    }
    return found;
}
