// The resolver call of the Windows backend: starts the socket library when the
// process has not started it yet.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "common/Backend.h"

namespace ZyPort {

// Asks the resolver; when the process has not started the socket library yet,
// starts it and asks once more. The library stays started (and the result list
// allocated) until the object ends, so getnameinfo can still run.
Backend::ResolverCall::ResolverCall(const char *node, const addrinfo &hints)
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

Backend::ResolverCall::~ResolverCall()
{
    if (m_list != nullptr)
        freeaddrinfo(m_list);
    if (m_startedHere)
        WSACleanup();
}

bool Backend::PrepareLiteralQuery(const char *text, addrinfo &)
{
    // The Windows resolver strips brackets (and whatever follows the ']'), so
    // "[::1]:80" would pass as "::1"; a bare literal has none.
    return std::strpbrk(text, "[]") == nullptr;
}

} // namespace ZyPort
