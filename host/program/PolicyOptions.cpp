#include "PolicyOptions.h"

#include "TimeWindow.h"

namespace {

std::string *Target(HostOptions &options, const std::string &arg)
{
    if (arg == "--policies")
        return &options.policiesFile;
    if (arg == "--client")
        return &options.client;
    if (arg == "--user")
        return &options.user;
    if (arg == "--at")
        return &options.at;
    return nullptr;
}

} // namespace

bool IsPolicyOption(const std::string &arg)
{
    return arg == "--policies" || arg == "--client" || arg == "--user" || arg == "--at";
}

bool SetPolicyOption(HostOptions &options, const std::string &arg, const std::string &value,
                     std::string &error)
{
    std::string *target = Target(options, arg);
    if (target == nullptr || !target->empty()) {
        error = arg + " is given twice";
        return false;
    }
    *target = value;
    return true;
}

bool CheckPolicyOptions(const HostOptions &options, bool configGiven, std::string &error)
{
    if (options.policiesFile.empty()) {
        if (!options.client.empty() || !options.user.empty() || !options.at.empty()) {
            error = "--client, --user and --at go with --policies";
            return false;
        }
        return true;
    }
    if (configGiven) {
        error =
            options.mode == HostMode::Check
                ? "--check takes the policy file itself; drop --policies"
                : "--policies and --config exclude each other (a policy names its configuration)";
        return false;
    }
    const bool shell = options.mode == HostMode::Shell || options.mode == HostMode::Json;
    if (!shell && (!options.client.empty() || !options.user.empty() || !options.at.empty())) {
        error = "--client, --user and --at are for the shell; Squid's request line names them";
        return false;
    }
    WeekMoment at;
    if (!options.at.empty() && !ParseWeekMoment(options.at, at, error))
        return false;
    return true;
}

PolicyRequest ShellPolicyRequest(const HostOptions &options, bool timed)
{
    PolicyRequest request{options.client, options.user, WeekMoment{}};
    std::string error;
    if (timed && (options.at.empty() || !ParseWeekMoment(options.at, request.at, error)))
        request.at = LocalWeekMomentNow();
    return request;
}

PolicyRequest SquidPolicyRequest(const RequestLine &line, bool timed)
{
    return PolicyRequest{std::string(line.client), UserName(line),
                         timed ? LocalWeekMomentNow() : WeekMoment{}};
}
