// The policy file of zype-host (--policies FILE): which configuration serves
// whom and when.
//
//     [policy staff]
//     config = /etc/zype/staff.conf
//     sources = 10.1.0.0/16, 192.168.7.12, 2001:db8:7::/48
//     time = Mon-Fri 07:00-19:00
//
//     [policy pupils]
//     config = /etc/zype/pupils.conf
//     users-file = /etc/zype/pupils.users
//     time = Mon-Fri 08:00-16:00
//
//     [policy default]
//     config = /etc/zype/zype.conf
//
// Blank lines and lines starting with '#' or ';' are ignored. Every policy
// names its configuration; `sources`, `users` (comma-separated), `users-file`
// (one name a line, `#` comments) and `time` (comma-separated windows) are its
// conditions. A name is written as UserNames.h says: bare, or in double quotes
// when it holds a blank, a comma or a quote; a bare line with one is an error.
// `users` and `users-file` are one kind: a name of either matches. A relative
// path is taken from the policy file's folder.
//
// Directories (DirectorySettings.h) are [directory NAME] sections. A policy
// with `directory = NAME` may name `groups` (comma-separated: a cn such as
// `teachers`, or a whole DN, compared case-insensitively): one kind, any
// group may match. `directory-found = yes` takes every user that the
// directory's user-filter finds (what squidGuard's ldapusersearch does).
//
// What a policy does to the URLs it serves, in rewrite mode, before they are
// judged: `rewrite = s@FROM@TO@FLAGS` (one rule a line, tried in order;
// RewriteRules.h), then `safe-search = on | off` and `youtube = strict |
// moderate | off` (SafeSearch.h; the engines come from the safe-search data
// file, read with the policy file).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "AddressMatch.h"
#include "DirectorySettings.h"
#include "RewriteRules.h"
#include "SafeSearch.h"
#include "TimeWindow.h"

struct Policy {
    std::string name;
    std::string config; // path of its configuration
    size_t line = 0;    // of its section header
    bool hasSources = false;
    std::vector<AddressNetwork> sources;
    bool hasUsers = false;
    std::vector<std::string> users; // folded to lower case
    bool hasTime = false;
    std::vector<TimeWindow> time;
    std::string directory;           // its name; "" for none
    size_t directoryIndex = 0;       // in PolicySet::directories
    bool hasGroups = false;          // `groups` given
    std::vector<std::string> groups; // NormalDn of a DN, or a cn in lower case
    bool directoryFound = false;     // `directory-found = yes`
    bool NeedsDirectory() const { return hasGroups || directoryFound; }
    SafeSearchSettings safeSearch;
    std::shared_ptr<RewriteRules> rewrites; // null when the policy names none
    bool Rewrites() const { return safeSearch.Any() || rewrites != nullptr; }
    bool TakesEveryone() const { return !hasSources && !hasUsers && !hasTime && !NeedsDirectory(); }
};

struct PolicySet {
    std::vector<Policy> policies; // in file order
    // the users and password files (and the safe-search data) read for it
    std::vector<std::string> usedFiles;
    std::vector<DirectorySettings> directories;
    // The safe-search engines, when a policy asks for safe search.
    std::shared_ptr<const SafeSearchTable> safeSearch;
};

// Parses a policy file's text; the users files are read as they are named.
// False with "line N: what" in `error`.
bool ParsePolicyText(std::string_view text, const std::string &folder, PolicySet &out,
                     std::string &error);

struct LoadedPolicies {
    bool ok = false;
    PolicySet set;
    std::string text;  // as read
    std::string error; // "PATH: line N: what" or "PATH: cannot read: reason"
};

LoadedPolicies LoadPolicyFile(const std::string &path);

// The copy of a policy file that the program kept (read as its own state: no
// link followed), its relative paths taken from the folder of `original`.
LoadedPolicies LoadPolicyCopy(const std::string &copy, const std::string &original);

// A stamp of the policy file and every users file it read: it changes when
// any of them is rewritten.
uint64_t PolicyFilesStamp(const std::string &path, const PolicySet &set);

// Whether the text's first section is a [policy NAME] or a [directory NAME] (what --check tells a
// policy file from a configuration by).
bool LooksLikePolicyFile(std::string_view text);
