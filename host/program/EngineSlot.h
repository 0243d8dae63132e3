// One engine and the configuration it serves: what zype-host runs with
// --config, and once per configuration with --policies. It loads the filter
// library (the program's own, or a private copy of it: LibraryCopy.h), starts
// the engine on the configuration and hands it every configuration that is
// accepted later.
//
// Whatever failed (the copy, the load, the start), the slot tries again at
// every accepted configuration and otherwise at most once a second, for as
// long as it is polled: a cause that goes away (a database mended, room in the
// temporary folder) brings the engine up without a restart. A problem is said
// once, when it first shows or changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ConfigSource.h"
#include "EmbeddedHost.h"
#include "FilterEngine.h"
#include "LibraryCopy.h"
#include "VerdictWords.h"

class EngineSlot {
public:
    using Say = ConfigSource::Say;
    static constexpr uint32_t kRetryMs = 1000;

    enum class Library {
        Shared,     // the program's library (one engine in the process)
        PrivateCopy // a copy of its own (one of several engines)
    };

    // `configPath` empty serves `defaultText`; see ConfigSource.
    EngineSlot(std::string configPath, std::string defaultText, Say say, bool keepLastGood,
               Library library);
    EngineSlot(const EngineSlot &) = delete;
    EngineSlot &operator=(const EngineSlot &) = delete;

    // Loads the configuration and brings the engine up. `host` is the
    // process's one active host: it serves the configuration of whichever
    // engine starts or reloads. True when the engine serves; otherwise
    // Problem() says why.
    bool Start(CEmbeddedHost &host, uint32_t nowMs);

    struct Change {
        bool accepted = false; // a new configuration is in force
        bool refused = false;  // a changed one was refused
    };
    // Looks for a changed configuration (ConfigSource::Poll); an accepted one
    // reloads the engine. An engine that is not up is tried again.
    Change Poll(CEmbeddedHost &host, bool hangup, uint32_t nowMs);

    bool Serving() const { return m_source.Serving() && m_engine.Started(); }
    // The verdict with its words; when the engine does not serve, a verdict
    // of kind Unconfigured that says why.
    HostVerdict Judge(std::string_view url);

    const ConfigSource &Source() const { return m_source; }
    const std::string &Path() const { return m_strPath; }
    // Why the engine does not serve; empty when it does.
    std::string Problem() const;
    // How many times the engine was tried and did not come up.
    uint32_t FailedTries() const { return m_dwFailedTries; }

private:
    void BringUp(CEmbeddedHost &host, uint32_t nowMs);
    bool Load(std::string &error);
    void Fail(const std::string &error);

    std::string m_strPath;
    Say m_say;
    ConfigSource m_source;
    Library m_library;
    LibraryCopy m_copy; // outlives the engine that loaded it
    FilterEngine m_engine;
    bool m_bLoaded = false;
    std::string m_strProblem; // why the engine is not up
    uint32_t m_dwLastTryMs = 0;
    uint32_t m_dwFailedTries = 0;
};
