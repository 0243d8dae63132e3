#include "Options.h"

const char kHostUsage[] =
    "usage: zype-host [--config FILE] [--json] [URL...]\n"
    "       zype-host [--config FILE] --squid-acl\n"
    "       zype-host [--config FILE] --squid-rewrite --block-page URL\n"
    "       zype-host --check FILE\n"
    "       zype-host --help | --version\n"
    "\n"
    "  --config FILE      configuration in the description format (default: built in)\n"
    "  --json             one JSON object per URL with every field of the verdict\n"
    "  --squid-acl        answer Squid's external ACL protocol (OK = blocked)\n"
    "  --squid-rewrite    answer Squid's url_rewrite_program protocol\n"
    "  --block-page URL   where blocked requests are redirected; %u the URL,\n"
    "                     %r the reason, %c the category code, %% a percent sign\n"
    "  --categories FILE  names of category codes from a category map (categories.map)\n"
    "  --check FILE       parse FILE, print its errors and warnings, exit 0 or 1\n"
    "  --stats DIR        write the counters to DIR/zype-host-<pid>.prom every 10 s\n"
    "                     (Prometheus text format; SIGUSR1 writes them to standard error)\n"
    "  --blocked-log FILE one line per blocked request in squidGuard's log format\n"
    "                     (reopened on SIGUSR2)\n"
    "  -- URL...          the remaining words are URLs\n";

const char kHostVersion[] = "zype-host 1.0.0\n";

namespace {

bool SetMode(HostOptions &options, HostMode mode, const std::string &arg, std::string &error)
{
    if (options.mode != HostMode::Shell && options.mode != mode) {
        error = arg + " cannot be combined with the mode chosen before it";
        return false;
    }
    options.mode = mode;
    return true;
}

} // namespace

bool ParseHostOptions(const std::vector<std::string> &args, HostOptions &options,
                      std::string &error)
{
    options = HostOptions();
    bool configGiven = false;
    bool urlsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (urlsOnly || arg.empty() || arg[0] != '-') {
            options.urls.push_back(arg);
            continue;
        }
        const auto value = [&](std::string &target) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = arg + " needs an argument";
                return false;
            }
            target = args[++i];
            return true;
        };
        if (arg == "--") {
            urlsOnly = true;
        } else if (arg == "--help" || arg == "-h") {
            options.mode = HostMode::Help;
            return true;
        } else if (arg == "--version") {
            options.mode = HostMode::Version;
            return true;
        } else if (arg == "--config") {
            if (configGiven) {
                error = "--config is given twice";
                return false;
            }
            configGiven = true;
            if (!value(options.configFile))
                return false;
        } else if (arg == "--check") {
            if (configGiven) {
                error = "--check takes the configuration itself; drop --config";
                return false;
            }
            configGiven = true;
            if (!SetMode(options, HostMode::Check, arg, error) || !value(options.configFile))
                return false;
        } else if (arg == "--block-page") {
            if (!value(options.blockPage))
                return false;
        } else if (arg == "--categories") {
            if (!options.categoryMap.empty()) {
                error = "--categories is given twice";
                return false;
            }
            if (!value(options.categoryMap))
                return false;
        } else if (arg == "--stats" || arg == "--blocked-log") {
            std::string &target = arg == "--stats" ? options.statsFolder : options.blockedLog;
            if (!target.empty()) {
                error = arg + " is given twice";
                return false;
            }
            if (!value(target))
                return false;
        } else if (arg == "--json") {
            if (!SetMode(options, HostMode::Json, arg, error))
                return false;
        } else if (arg == "--squid-acl") {
            if (!SetMode(options, HostMode::SquidAcl, arg, error))
                return false;
        } else if (arg == "--squid-rewrite") {
            if (!SetMode(options, HostMode::SquidRewrite, arg, error))
                return false;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    const bool squid = options.mode == HostMode::SquidAcl || options.mode == HostMode::SquidRewrite;
    if ((squid || options.mode == HostMode::Check) && !options.urls.empty()) {
        error = "URL arguments are not taken in this mode (" + options.urls.front() + ")";
        return false;
    }
    if (options.mode == HostMode::SquidRewrite && options.blockPage.empty()) {
        error = "--squid-rewrite needs --block-page URL";
        return false;
    }
    if (options.mode != HostMode::SquidRewrite && !options.blockPage.empty()) {
        error = "--block-page is used only with --squid-rewrite";
        return false;
    }
    return true;
}
