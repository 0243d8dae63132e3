// What a rating from the DNS rating service needs: the options the filter set
// and the control file's [Service] section, copied once per change.
#pragma once

#include <cstdint>
#include <string>

namespace Zidarir {

// Rating protocols (option 9): DNS over HTTPS, through the proxy when one is
// set, or plain DNS to the server.
enum : uint32_t { kProtocolHttps = 1, kProtocolDns = 3 };

// Statuses of a rating that got no usable answer. The rating library never
// answers -308, -310 or -311 on its own: those mean a URL known to be safe.
enum : int32_t {
    kStatusTimeout = -320,     // no answer within the time-out
    kStatusUnreachable = -321, // refused, unreachable, or the server failed the query
    kStatusMalformed = -322,   // an answer that does not hold together
};

// The time-out when the filter set none.
inline constexpr uint32_t kDefaultTimeoutMs = 1000;

struct RemoteSettings {
    uint32_t protocol = kProtocolDns;
    std::string server;
    uint16_t port = 53;
    uint32_t timeoutMs = kDefaultTimeoutMs;
    uint32_t cacheSize = 0;     // entries
    uint32_t cacheLifetime = 0; // seconds
    bool useProxy = false;
    std::string proxyServer;
    uint16_t proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword; // never logged
    std::string zone;          // lower case, ending in '.'
    std::string dohPath = "/dns-query";
    std::string caFile; // empty: the system's trust store
};

} // namespace Zidarir
