#include "Options.h"

#include <string>

#include "PolicyOptions.h"

const char kHostUsage[] =
    "usage: zype-host [--config FILE] [--json] [URL...]\n"
    "       zype-host [--config FILE] [--state-dir DIR] --squid-acl [--format CODES] "
    "[--fail-open]\n"
    "       zype-host [--config FILE] [--state-dir DIR] --squid-rewrite --block-page URL\n"
    "                 [--format CODES] [--fail-open]\n"
    "       zype-host --policies FILE [--client ADDRESS] [--user NAME] [--at 'YYYY-MM-DD HH:MM']\n"
    "                 [--json] [URL...]\n"
    "       zype-host --policies FILE --squid-acl|--squid-rewrite ... (as with --config)\n"
    "       zype-host --check FILE [--squid-acl|--squid-rewrite] [--format CODES]\n"
    "                 [--as USER] [--state-dir DIR]\n"
    "       zype-host --help | --version\n"
    "\n"
    "  --config FILE      configuration in the description format (default: built in)\n"
    "  --json             one JSON object per URL with every field of the verdict\n"
    "  --squid-acl        answer Squid's external ACL protocol (OK = blocked)\n"
    "  --squid-rewrite    answer Squid's url_rewrite_program protocol\n"
    "  --block-page URL   where blocked requests are redirected (http:// or https://);\n"
    "                     %u the URL, %r the reason, %c the category code and %n its\n"
    "                     name (empty for a list or default block), %p the policy,\n"
    "                     %a the client, %i the user, %% a percent sign\n"
    "  --format CODES     the format codes of the request line, separated by commas\n"
    "                     or blanks: those of external_acl_type (default %URI) or\n"
    "                     of url_rewrite_extras (default \"%>a/%>A %un %>rm myip=%la\n"
    "                     myport=%lp\"); a line that does not fit is not judged\n"
    "  --channel-ids      every line starts with a channel ID: squid.conf sets\n"
    "                     concurrency above 0 (without it or --no-channel-ids the\n"
    "                     line tells, and a line that fits both ways is not judged)\n"
    "  --no-channel-ids   no line starts with a channel ID (concurrency=0)\n"
    "  --fail-open        where the filter cannot judge, let the request pass\n"
    "                     (default: --squid-acl answers BH, which Squid denies, or\n"
    "                     OK with %ssl::>sni in --format, since ssl_bump splices on\n"
    "                     BH; --squid-rewrite redirects to the block page)\n"
    "  --categories FILE  names of category codes from a category map (categories.map)\n"
    "  --policies FILE    a policy file: which configuration serves which client, user and time\n"
    "  --client ADDRESS   (shell, with --policies) judge as a request from this address\n"
    "  --user NAME        (shell, with --policies) judge as a request of this user\n"
    "  --at TIME          (shell, with --policies) judge at this local time, 'YYYY-MM-DD HH:MM'\n"
    "  --state-dir DIR    where a Squid helper keeps its last-good copies (default\n"
    "                     /var/lib/zype, or PREFIX/var/lib/zype beside PREFIX/bin)\n"
    "  --safe-search-file FILE  the engines of a policy's safe-search and youtube\n"
    "                     settings (default /usr/share/zype/safe-search.conf, or\n"
    "                     PREFIX/share/zype/ beside PREFIX/bin)\n"
    "  --check FILE       parse FILE (a configuration, or a policy file with every\n"
    "                     configuration it names), print its errors and warnings, exit 0 or 1;\n"
    "                     with --format (and --squid-rewrite for url_rewrite_extras) the\n"
    "                     format codes too\n"
    "  --as USER          (with --check, as root) also try every file a helper reads\n"
    "                     as USER, Squid's (cache_effective_user, proxy on Debian)\n"
    "  --stats DIR        write the counters to DIR/zype-host-<pid>.prom every 10 s\n"
    "                     (Prometheus text format; SIGUSR1 writes them to standard error)\n"
    "  --blocked-log FILE one line per blocked request in squidGuard's log format\n"
    "                     (a rotated file is noticed within a second; SIGUSR2 reopens at once)\n"
    "  --acl-fields       (--squid-acl) a block's message= is the block page's query\n"
    "                     string: policy=..;reason=..;code=..;category=..;url=..\n"
    "                     ;client=..;user=.. (deny_info http://PAGE/blocked?%o),\n"
    "                     and block_rule=POLICY/CATEGORY/- for %note{block_rule}\n"
    "  --bypass-key FILE  pass what a teacher's grant in STATE-DIR/bypass-grants opens\n"
    "                     (the grants are signed with this key; reason \"bypass\")\n"
    "  -- URL...          the remaining words are URLs\n";

const char kHostVersion[] = "zype-host 1.0.0\n";

namespace {

bool SetMode(HostOptions &options, HostMode mode, const std::string &arg, std::string &error)
{
    // --check takes the helper's own words: its format is checked for their protocol.
    const bool squid = mode == HostMode::SquidAcl || mode == HostMode::SquidRewrite;
    if ((options.mode == HostMode::Check && squid) ||
        (mode == HostMode::Check &&
         (options.mode == HostMode::SquidAcl || options.mode == HostMode::SquidRewrite))) {
        if (squid && options.checkProtocol != HostMode::Check) {
            error = arg + " cannot be combined with the mode chosen before it";
            return false;
        }
        options.checkProtocol = squid ? mode : options.mode;
        options.mode = HostMode::Check;
        return true;
    }
    if (options.mode != HostMode::Shell && options.mode != mode) {
        error = arg + " cannot be combined with the mode chosen before it";
        return false;
    }
    options.mode = mode;
    return true;
}

// A block page is an http or https URL with a host, and every '%' starts one
// of the codes that ExpandBlockPage fills in.
bool CheckBlockPage(const std::string &page, std::string &error)
{
    const auto starts = [&page](const char *scheme) {
        const size_t n = std::char_traits<char>::length(scheme);
        if (page.size() < n)
            return size_t{0};
        for (size_t i = 0; i < n; ++i) {
            const char c = page[i] >= 'A' && page[i] <= 'Z' ? char(page[i] - 'A' + 'a') : page[i];
            if (c != scheme[i])
                return size_t{0};
        }
        return n;
    };
    size_t host = starts("http://");
    if (host == 0)
        host = starts("https://");
    if (host == 0 || host == page.size() || page[host] == '/' || page[host] == '%') {
        error = "--block-page needs an http:// or https:// URL with a host, not '" + page + "'";
        return false;
    }
    for (size_t i = 0; i < page.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(page[i]);
        if (c <= ' ' || c == 0x7F || c == '"') {
            error = "--block-page holds a blank, a quote or a control character";
            return false;
        }
        if (page[i] != '%')
            continue;
        const char code = i + 1 < page.size() ? page[i + 1] : '\0';
        if (std::string_view("urcnpai%").find(code) == std::string_view::npos || code == '\0') {
            error = std::string("--block-page holds '%") +
                    (code != '\0' ? std::string(1, code) : "") +
                    "'; the codes are %u, %r, %c, %n, %p, %a, %i and %% for a percent sign";
            return false;
        }
        ++i;
    }
    return true;
}

} // namespace

bool ParseHostOptions(const std::vector<std::string> &args, HostOptions &options,
                      std::string &error)
{
    options = HostOptions();
    bool configGiven = false;
    std::string format; // empty until --format gives one (an argument is never empty)
    bool urlsOnly = false;
    bool channelIds = false; // --channel-ids or --no-channel-ids given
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
        const auto valueOnce = [&](std::string &target) {
            if (!target.empty()) {
                error = arg + " is given twice";
                return false;
            }
            return value(target);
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
        } else if (IsPolicyOption(arg)) {
            std::string given;
            if (!value(given) || !SetPolicyOption(options, arg, given, error))
                return false;
        } else if (arg == "--as") {
            if (!valueOnce(options.checkAs))
                return false;
        } else if (arg == "--block-page") {
            if (!value(options.blockPage))
                return false;
        } else if (arg == "--state-dir") {
            if (!valueOnce(options.stateDir))
                return false;
        } else if (arg == "--safe-search-file") {
            if (!valueOnce(options.safeSearchFile))
                return false;
        } else if (arg == "--categories") {
            if (!valueOnce(options.categoryMap))
                return false;
        } else if (arg == "--format") {
            if (!valueOnce(format))
                return false;
        } else if (arg == "--fail-open") {
            options.failOpen = true;
        } else if (arg == "--acl-fields") {
            options.aclFields = true;
        } else if (arg == "--bypass-key") {
            if (!valueOnce(options.bypassKey))
                return false;
        } else if (arg == "--channel-ids" || arg == "--no-channel-ids") {
            if (channelIds) {
                error = "--channel-ids and --no-channel-ids are given twice or both";
                return false;
            }
            channelIds = true;
            options.format.SetChannelIds(arg == "--channel-ids" ? RequestFormat::ChannelIds::Always
                                                                : RequestFormat::ChannelIds::Never);
        } else if (arg == "--stats" || arg == "--blocked-log") {
            if (!valueOnce(arg == "--stats" ? options.statsFolder : options.blockedLog))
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
    if (!options.checkAs.empty() && options.mode != HostMode::Check) {
        error = "--as is used only with --check";
        return false;
    }
    if (!CheckPolicyOptions(options, configGiven, error))
        return false;
    const bool check = options.mode == HostMode::Check;
    const bool rewrite = options.mode == HostMode::SquidRewrite ||
                         (check && options.checkProtocol == HostMode::SquidRewrite);
    if (options.mode == HostMode::SquidRewrite && options.blockPage.empty()) {
        error = "--squid-rewrite needs --block-page URL";
        return false;
    }
    if (!rewrite && !options.blockPage.empty()) {
        error = "--block-page is used only with --squid-rewrite";
        return false;
    }
    if (options.aclFields && options.mode != HostMode::SquidAcl) {
        error = "--acl-fields is used only with --squid-acl";
        return false;
    }
    if (!options.bypassKey.empty() && !squid) {
        error = "--bypass-key is used only with --squid-acl or --squid-rewrite";
        return false;
    }
    if (rewrite && !options.blockPage.empty() && !CheckBlockPage(options.blockPage, error))
        return false;
    // --check takes the helper's words when it names their protocol.
    const bool helperWords = squid || (check && options.checkProtocol != HostMode::Check);
    if ((!helperWords && !(check && !format.empty())) &&
        (!format.empty() || options.failOpen || channelIds)) {
        error = std::string(!format.empty()    ? "--format"
                            : options.failOpen ? "--fail-open"
                                               : "--channel-ids") +
                " is used only with --squid-acl or --squid-rewrite";
        return false;
    }
    if (squid || (check && !format.empty())) {
        const bool acl = squid ? options.mode == HostMode::SquidAcl
                               : options.checkProtocol != HostMode::SquidRewrite;
        if (format.empty())
            format = acl ? RequestFormat::kAclDefault : RequestFormat::kRewriteDefault;
        std::string problem;
        if (!options.format.Parse(acl ? RequestFormat::Protocol::ExternalAcl
                                      : RequestFormat::Protocol::Rewrite,
                                  format, problem)) {
            error = "--format " + format + ": " + problem;
            return false;
        }
    }
    return true;
}
