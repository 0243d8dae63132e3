// Client sockets of the Windows backend.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <bcrypt.h>

#include <mutex>

#include "common/Backend.h"

namespace ZyPort {

bool Backend::StartSockets()
{
    // Started once and left started for the process: sockets may live in
    // caches until the library is unloaded.
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

void Backend::CloseSocket(intptr_t socket) { closesocket(static_cast<SOCKET>(socket)); }

bool Backend::SetNonBlocking(intptr_t socket)
{
    u_long on = 1;
    return ioctlsocket(static_cast<SOCKET>(socket), FIONBIO, &on) == 0;
}

int Backend::PollSocket(intptr_t socket, bool forRead, uint32_t milliseconds)
{
    WSAPOLLFD entry{};
    entry.fd = static_cast<SOCKET>(socket);
    entry.events = forRead ? POLLRDNORM : POLLWRNORM;
    const int rc = WSAPoll(&entry, 1, static_cast<INT>(milliseconds));
    if (rc > 0 && (entry.revents & (POLLERR | POLLHUP)) != 0 &&
        (entry.revents & (forRead ? POLLRDNORM : POLLWRNORM)) == 0)
        return forRead ? 1 : -1; // a read then reports the error itself
    return rc;
}

bool Backend::LastCallWouldBlock()
{
    const int code = WSAGetLastError();
    return code == WSAEWOULDBLOCK || code == WSAEINPROGRESS || code == WSAEINTR;
}

bool Backend::LastCallDroppedLargeDatagram() { return WSAGetLastError() == WSAEMSGSIZE; }

int Backend::PendingSocketError(intptr_t socket)
{
    int code = 0;
    int length = sizeof code;
    if (getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_ERROR,
                   reinterpret_cast<char *>(&code), &length) != 0)
        return WSAGetLastError();
    return code;
}

bool Backend::SystemRandom(void *buffer, size_t size)
{
    return BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), static_cast<ULONG>(size),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

} // namespace ZyPort
