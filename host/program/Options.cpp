#include "Options.h"

#include <string>

const char kHostUsage[] =
    "usage: zype-host [--config FILE] [--json] [URL...]\n"
    "       zype-host [--config FILE] [--state-dir DIR] --squid-acl\n"
    "       zype-host [--config FILE] [--state-dir DIR] --squid-rewrite --block-page URL\n"
    "       zype-host --check FILE\n"
    "       zype-host --help | --version\n"
    "\n"
    "  --config FILE      configuration in the description format (default: built in)\n"
    "  --json             one JSON object per URL with every field of the verdict\n"
    "  --squid-acl        answer Squid's external ACL protocol (OK = blocked)\n"
    "  --squid-rewrite    answer Squid's url_rewrite_program protocol\n"
    "  --block-page URL   where blocked requests are redirected (http:// or https://);\n"
    "                     %u the URL, %r the reason, %c the category code (empty\n"
    "                     for a list or default block), %% a percent sign\n"
    "  --categories FILE  names of category codes from a category map (categories.map)\n"
    "  --state-dir DIR    where a Squid helper keeps its last-good copies (default\n"
    "                     /var/lib/zype, or PREFIX/var/lib/zype beside PREFIX/bin)\n"
    "  --check FILE       parse FILE, print its errors and warnings, exit 0 or 1\n"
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

// A block page is an http or https URL with a host, and every '%' starts one
// of the codes that BlockPageUrl fills in.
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
        if (code != 'u' && code != 'r' && code != 'c' && code != '%') {
            error = std::string("--block-page holds '%") +
                    (code != '\0' ? std::string(1, code) : "") +
                    "'; the codes are %u, %r, %c and %% for a percent sign";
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
        } else if (arg == "--block-page") {
            if (!value(options.blockPage))
                return false;
        } else if (arg == "--state-dir") {
            if (!valueOnce(options.stateDir))
                return false;
        } else if (arg == "--categories") {
            if (!valueOnce(options.categoryMap))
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
    if (options.mode == HostMode::SquidRewrite && !CheckBlockPage(options.blockPage, error))
        return false;
    return true;
}
