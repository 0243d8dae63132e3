// Where zype-host's configuration comes from, and how it changes safely: a new
// text replaces the serving one only when it is whole and passes every check
// (ConfigChecks.h); the last text that loaded is kept in the state folder
// (StateFolder.h, owner-only) and serves when the file itself does not load at
// start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HostConfiguration.h"
#include "SettledStamp.h"

struct LoadedConfiguration {
    bool ok = false;
    CHostConfiguration config;
    std::string text;
    std::string error; // the first error: "PATH: line N: what", "PATH: cannot read: reason"
    std::vector<std::string> errors; // every error, each as `error`
    std::vector<std::string> warnings;
};

// Reads (at most kMaxDescriptionBytes), parses and checks a description file.
LoadedConfiguration LoadConfigurationFile(const std::string &path);

// Parses and checks a description text; `name` starts every error and warning.
LoadedConfiguration ParseConfigurationText(std::string text, const std::string &name);

class ConfigSource {
public:
    using Say = std::function<void(const std::string &)>;

    // An empty path serves `defaultText`. `say` receives every line for the
    // administrator (standard error, which is Squid's cache.log). A long-running
    // helper keeps the last-good copy; a one-shot run leaves the folder alone.
    ConfigSource(std::string path, std::string defaultText, Say say, bool keepLastGood);

    // Loads at start; false when nothing could be loaded (Problem() says why).
    bool Start();
    // Rereads the file when `hangup` is set or its stamp changed and then held
    // still from one look to the next (looked at no more than once a second);
    // true when a new configuration was accepted.
    bool Poll(bool hangup, uint32_t nowMs);

    bool Serving() const { return m_bServing; }
    // How many changed texts were refused since the start.
    uint32_t Refusals() const { return m_dwRefusals; }
    const CHostConfiguration &Current() const { return m_current; }
    const std::string &Problem() const { return m_strProblem; }
    std::string LastGoodPath() const;

private:
    bool StateFolderReady();
    void Accept(LoadedConfiguration &loaded);
    void SayWarnings(const LoadedConfiguration &loaded);

    std::string m_strPath;
    std::string m_strDefault;
    Say m_say;
    bool m_bKeepLastGood;
    bool m_bServing = false;
    uint32_t m_dwRefusals = 0;
    CHostConfiguration m_current;
    std::string m_strProblem;
    SettledStamp m_stamp;
    int m_nStateFolder = 0; // 0 not yet prepared, 1 ready, -1 unusable
};
