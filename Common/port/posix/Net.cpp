#include "ZyPort/Net.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "ZyPort/System.h"

namespace ZyPort {

namespace {

// Frees a resolver result list when the scope ends.
struct AddrInfoList {
    addrinfo *head = nullptr;
    ~AddrInfoList()
    {
        if (head != nullptr)
            freeaddrinfo(head);
    }
};

} // namespace

bool ParseIPv6Literal(const char *text, uint8_t out[16])
{
    if (text == nullptr)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICHOST; // a literal or nothing: no DNS query
    AddrInfoList list;
    if (getaddrinfo(text, nullptr, &hints, &list.head) != 0 || list.head == nullptr)
        return false;
    const addrinfo *first = list.head;
    if (first->ai_family != AF_INET6 || first->ai_addr == nullptr ||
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
    AddrInfoList list;
    int rc = getaddrinfo(host, nullptr, &hints, &list.head);
    if (rc == 0) {
        char numeric[49];
        rc = getnameinfo(list.head->ai_addr, list.head->ai_addrlen, numeric, sizeof(numeric),
                         nullptr, 0, NI_NUMERICHOST);
        if (rc == 0)
            out.assign(numeric);
    }
    SetLastSystemError(static_cast<uint32_t>(rc));
    return rc;
}

} // namespace ZyPort
