// Command line of zype-host, parsed strictly: every option is known, takes its
// argument when it needs one, and a word that starts with "--" is never a URL.
#pragma once

#include <string>
#include <vector>

#include "RequestLine.h"

enum class HostMode {
    Shell,        // one line in words per URL
    Json,         // one JSON object per URL
    SquidAcl,     // Squid's external ACL helper protocol
    SquidRewrite, // Squid's url_rewrite_program protocol
    Check,        // parse the configuration, report, serve nothing
    Help,
    Version,
};

struct HostOptions {
    HostMode mode = HostMode::Shell;
    std::string configFile;  // empty: the embedded default
    std::string blockPage;   // --block-page URL template (rewrite mode)
    std::string categoryMap; // --categories FILE: names of category codes
    // Squid's modes: the format codes of the request line (--format), parsed,
    // and whether its lines start with a channel ID (--channel-ids).
    RequestFormat format;
    // --check with --squid-acl or --squid-rewrite: the protocol whose format
    // is checked (HostMode::Check when neither is given).
    HostMode checkProtocol = HostMode::Check;
    // --fail-open: where the filter cannot judge, the request passes.
    bool failOpen = false;
    std::string policiesFile; // --policies FILE: a policy per client and time
    std::string client;       // shell use with --policies: judge as this client
    std::string user;         //   ... this user
    std::string at;           //   ... at this local time, "YYYY-MM-DD HH:MM"
    std::string stateDir;     // --state-dir DIR: where the last-good copies live
    std::string statsFolder;  // --stats DIR: the counters' file goes there
    std::string blockedLog;   // --blocked-log FILE: one line per block
    std::string checkAs;      // --check ... --as USER: every file tried as that user
    // --safe-search-file FILE: the engines of the policies' safe search.
    std::string safeSearchFile;
    // --acl-fields: the external ACL's message= is the block page's query
    // string (policy, reason, code, category, url, client, user) for %o.
    bool aclFields = false;
    std::string bypassKey; // --bypass-key FILE: read the teachers' grants (Grants.h)
    std::vector<std::string> urls;
};

// False with a one-line reason in `error` for a usage error.
bool ParseHostOptions(const std::vector<std::string> &args, HostOptions &options,
                      std::string &error);

extern const char kHostUsage[];
extern const char kHostVersion[];
