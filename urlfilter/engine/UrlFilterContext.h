// A scan context: one connection of the host. It pins one configuration
// snapshot for the connection; the scan path moves it to the newest one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/UrlListPair.h"
#include "url/MatchingUrl.h"
#include "url/UrlString.h"

class CUrlFilterConfig;

class CUrlFilterContext {
public:
    CUrlFilterContext(CUrlFilterConfig *config, uint32_t protocol)
        : m_pConfig(config), m_dwProtocol(protocol)
    {}
    virtual ~CUrlFilterContext() = default;
    CUrlFilterContext(const CUrlFilterContext &) = delete;
    CUrlFilterContext &operator=(const CUrlFilterContext &) = delete;

    CUrlFilterConfig *m_pConfig; // holds one reference; never null in a live context
    uint32_t m_dwProtocol;

    // The lists this context asked last and the engine's list generation they
    // belong to: a scan fetches the engine's pair only after a load changed it.
    std::shared_ptr<const CUrlListPair> m_pLists;
    uint64_t m_qwListGeneration = 0;

    // Per-scan work space, kept so that its text buffers are reused: a context
    // is used by one thread at a time.
    CUrlString m_urlString;
    CMatchingUrl m_matchingUrl;
    // The same for the plain form of the URL (url/PlainUrl.h).
    std::string m_strPlainUrl;
    CUrlString m_plainUrlString;
    CMatchingUrl m_plainMatchingUrl;
    // The same for the bare form, which only the blacklist judges.
    std::string m_strBareUrl;
    CMatchingUrl m_bareMatchingUrl;
};
