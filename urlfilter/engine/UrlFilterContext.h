// A scan context: one connection of the host. It pins one configuration
// snapshot for the connection; the scan path moves it to the newest one.
#pragma once

#include <cstdint>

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
};
