// Safe search: the search engines' own safe variants, per policy. The list of
// engines is a data file that the package ships (safe-search.conf, read by
// SafeSearchTable::Load); a policy says `safe-search = on` and `youtube =
// strict | moderate | off`.
//
// A CONNECT to an engine's name is sent to its safe name, which serves the
// same names with the same certificates ("www.google.com:443" becomes
// "forcesafesearch.google.com:443"): enforced without decrypting. A plain
// HTTP URL (or a bumped HTTPS one, which the rewriter sees whole) of a search
// engine gets the engine's parameter ("safe=active"), any value the client
// gave it replaced; one of a video engine is sent to the safe name of the
// policy's level, since no URL rewriter can add the engine's header.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "UrlRewrite.h"

enum class YouTubeLevel { Off, Moderate, Strict };

struct SafeSearchSettings {
    bool search = false; // safe-search = on
    YouTubeLevel youtube = YouTubeLevel::Off;
    bool Any() const { return search || youtube != YouTubeLevel::Off; }
};

struct SafeSearchEngine {
    std::string name;
    size_t line = 0;          // of its section header
    std::string safeName;     // a search engine's
    std::string parameter;    // "safe=active"
    std::string strictName;   // a video engine's
    std::string moderateName; // a video engine's
    bool Video() const { return !strictName.empty(); }
};

class SafeSearchTable {
public:
    // Parses the data file's text; false with "line N: what".
    bool Parse(std::string_view text, std::string &error);
    // Reads and parses the file; false with "PATH: line N: what" or
    // "PATH: cannot read: reason".
    bool Load(const std::string &path, std::string &error);

    // The rewrite of `url` (as Squid hands it to a rewriter: a URL, or the
    // host:port of a CONNECT) for a policy's settings; false when none applies.
    bool Rewrite(std::string_view url, const SafeSearchSettings &settings, UrlRewrite &out) const;

    const std::vector<SafeSearchEngine> &Engines() const { return m_engines; }

private:
    std::vector<SafeSearchEngine> m_engines;
    std::unordered_map<std::string, size_t> m_engineOf; // by lower-case name
};

// The data file a policy's safe search reads: --safe-search-file, else the
// one the package installs beside the program's prefix
// (/usr/bin/zype-host: /usr/share/zype/safe-search.conf).
void UseSafeSearchFile(std::string path);
const std::string &SafeSearchFile();
std::string DefaultSafeSearchFile(const std::string &programPath);
