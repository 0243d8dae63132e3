#include "ZyPort/Net.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "ZyPort/System.h"

namespace ZyPort {

namespace {

// Asks the resolver; when the process has not started the socket library yet,
// starts it and asks once more. The library stays started (and the result list
// allocated) until the object ends, so getnameinfo can still run.
class ResolverCall {
public:
    ResolverCall(const char *node, const addrinfo &hints)
    {
        m_code = getaddrinfo(node, nullptr, &hints, &m_list);
        if (m_code == WSANOTINITIALISED) {
            WSADATA data;
            const int started = WSAStartup(MAKEWORD(2, 2), &data);
            if (started != 0) {
                m_code = started;
                return;
            }
            m_startedHere = true;
            m_code = getaddrinfo(node, nullptr, &hints, &m_list);
        }
    }
    ~ResolverCall()
    {
        if (m_list != nullptr)
            freeaddrinfo(m_list);
        if (m_startedHere)
            WSACleanup();
    }
    ResolverCall(const ResolverCall &) = delete;
    ResolverCall &operator=(const ResolverCall &) = delete;

    int Code() const { return m_code; }
    const addrinfo *First() const { return m_code == 0 ? m_list : nullptr; }

private:
    addrinfo *m_list = nullptr;
    int m_code = 0;
    bool m_startedHere = false;
};

} // namespace

bool ParseIPv6Literal(const char *text, uint8_t out[16])
{
    // The Windows resolver strips brackets (and whatever follows the ']'), so
    // "[::1]:80" would pass as "::1"; a bare literal has none.
    if (text == nullptr || std::strpbrk(text, "[]") != nullptr)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET6;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICHOST; // a literal or nothing: no DNS query
    const ResolverCall call(text, hints);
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
    const ResolverCall call(host, hints);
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
