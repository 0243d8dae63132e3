// Name resolution: the queries and the reading of their first answer, the same
// on both backends; the backends make the resolver call itself.
#include "ZyPort/Net.h"

#include <cstring>

#include "ZyPort/System.h"
#include "common/Backend.h"
#include "common/SocketHeaders.h"

namespace ZyPort {

bool ParseIPv6Literal(const char *text, uint8_t out[16])
{
    if (text == nullptr)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICHOST; // a literal or nothing: no DNS query
    if (!Backend::PrepareLiteralQuery(text, hints))
        return false;
    const Backend::ResolverCall call(text, hints);
    const addrinfo *first = call.First();
    if (first == nullptr || first->ai_family != AF_INET6 || first->ai_addr == nullptr ||
        first->ai_addrlen < sizeof(sockaddr_in6))
        return false;
    const auto *address = reinterpret_cast<const sockaddr_in6 *>(first->ai_addr);
    std::memcpy(out, &address->sin6_addr, 16);
    return true;
}

int ResolveHostToNumeric(const char *host, uint16_t family, std::string &out)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const Backend::ResolverCall call(host, hints);
    int rc = call.Code();
    if (const addrinfo *first = call.First()) {
        char numeric[49];
        rc = getnameinfo(first->ai_addr, static_cast<socklen_t>(first->ai_addrlen), numeric,
                         sizeof(numeric), nullptr, 0, NI_NUMERICHOST);
        if (rc == 0)
            out.assign(numeric);
    }
    SetLastSystemError(static_cast<uint32_t>(rc));
    return rc;
}

} // namespace ZyPort
