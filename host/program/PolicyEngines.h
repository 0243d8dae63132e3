// The engines of a policy file: one engine per configuration file that the
// policies name, each a private copy of the filter library (LibraryCopy)
// loaded beside the others in this process. Policies that name the same
// configuration share its engine; configurations that name the same rating
// database open the same file.
//
// Reload keeps what works: a policy file that does not load leaves the
// policies that loaded before serving; a configuration that does not load
// leaves its engine on its last good rules while the others go on untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ConfigSource.h"
#include "Directory.h"
#include "EmbeddedHost.h"
#include "PolicySelector.h"
#include "SettledStamp.h"
#include "UrlRewrite.h"
#include "VerdictWords.h"

class PolicyEngines {
public:
    using Say = ConfigSource::Say;

    // `host` is the process's one active host: it serves the configuration of
    // whichever engine is started or reloaded, one at a time.
    PolicyEngines(std::string path, Say say, bool keepLastGood, CEmbeddedHost &host);
    ~PolicyEngines();
    PolicyEngines(const PolicyEngines &) = delete;
    PolicyEngines &operator=(const PolicyEngines &) = delete;

    // Loads the policy file (or, keeping last-good copies, the copy of the
    // last one that loaded) and starts an engine for every configuration;
    // false when no policy file loads (Problem() says why).
    bool Start();
    // Rereads the policy file, its users files and every configuration when
    // `hangup` is set or their stamps changed (looked at once a second); an
    // engine that is not up is tried again (EngineSlot.h).
    void Poll(bool hangup, uint32_t nowMs);

    // The verdict for the request, its words naming the policy that decided:
    // "policy pupils: category 4A Gambling, ...". No policy taking it is a
    // block with the reason "no policy".
    HostVerdict Judge(const PolicyRequest &request, std::string_view url);

    // The rewrite that the request's policy makes of `url` (its rewrite
    // rules, then safe search; PolicyFile.h): false when it makes none, or no
    // policy takes the request. The new URL is then the one to judge.
    bool Rewrite(const PolicyRequest &request, std::string_view url, UrlRewrite &out) const;

    // Whether some policy has time windows: only then is the moment of a
    // request asked for.
    bool NeedsTime() const;

    // Puts "policy NAME: " before the message of a verdict that a policy decided.
    static void NamePolicy(HostVerdict &verdict);

    // Called at each failed directory look-up (the counters').
    void OnDirectoryFailure(std::function<void()> failed);

    const std::string &Problem() const { return m_strProblem; }
    size_t EngineCount() const { return m_served.size(); }

private:
    struct Served;

    // The engine of `config`: taken from `earlier` when it served it already,
    // else started.
    Served *EngineFor(const std::string &config, std::vector<std::unique_ptr<Served>> &earlier);
    // Serves the policies; a long-running helper keeps their text in the
    // state folder (StateFolder.h), which serves when the file itself does not
    // load at start.
    void Use(LoadedPolicies &loaded);
    std::string LastGoodPath() const;
    bool StateFolderReady();

    std::string m_strPath;
    Say m_say;
    bool m_bKeepLastGood;
    CEmbeddedHost &m_host;
    bool m_bLoaded = false;
    bool m_bRewrites = false; // some policy rewrites
    std::string m_strProblem;
    PolicySet m_set;
    std::vector<Served *> m_engineOf; // per policy
    std::vector<std::unique_ptr<Served>> m_served;
    std::vector<std::unique_ptr<Directory>> m_directories; // per PolicySet::directories
    std::function<void()> m_onDirectoryFailure;
    SettledStamp m_stamp;   // of the policy file and its users files
    int m_nStateFolder = 0; // 0 not yet prepared, 1 ready, -1 unusable
    uint32_t m_dwNowMs = 0; // the clock of the Start or Poll under way
};
