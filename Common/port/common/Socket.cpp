// Client sockets: the calls both backends share (BSD sockets); the backends
// start the library, close, wait and report would-block.
#include "ZyPort/Socket.h"

#include <cstring>

#include "ZyPort/System.h"
#include "common/Backend.h"
#include "common/SocketHeaders.h"

namespace ZyPort {

namespace {

using NativeSocket = decltype(::socket(0, 0, 0));

NativeSocket Native(intptr_t socket) { return static_cast<NativeSocket>(socket); }

// The first address of host:port for the socket type, and the socket itself,
// not yet connected.
intptr_t OpenFor(const std::string &host, uint16_t port, int type, sockaddr_storage &address,
                 socklen_t &length, std::string *error)
{
    if (!Backend::StartSockets()) {
        if (error != nullptr)
            *error = "the socket library did not start";
        return -1;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    addrinfo *list = nullptr;
    const std::string service = std::to_string(port);
    const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (rc != 0 || list == nullptr || list->ai_addrlen > sizeof address) {
        if (error != nullptr)
            *error = "cannot resolve \"" + host + "\" (" + std::to_string(rc) + ")";
        if (list != nullptr)
            freeaddrinfo(list);
        return -1;
    }
    std::memcpy(&address, list->ai_addr, list->ai_addrlen);
    length = static_cast<socklen_t>(list->ai_addrlen);
    const int family = list->ai_family;
    freeaddrinfo(list);
    const intptr_t s = static_cast<intptr_t>(socket(family, type, 0));
    if (s == -1 || !Backend::SetNonBlocking(s)) {
        if (s != -1)
            Backend::CloseSocket(s);
        if (error != nullptr)
            *error = "cannot open a socket";
        return -1;
    }
    return s;
}

uint32_t Remaining(uint32_t deadline)
{
    const int32_t left = static_cast<int32_t>(deadline - TickCountMs());
    return left > 0 ? static_cast<uint32_t>(left) : 0;
}

} // namespace

DatagramSocket::~DatagramSocket()
{
    if (m_socket != -1)
        Backend::CloseSocket(m_socket);
}

bool DatagramSocket::Connect(const std::string &host, uint16_t port, std::string *error)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    m_socket = OpenFor(host, port, SOCK_DGRAM, address, length, error);
    if (m_socket == -1)
        return false;
    if (connect(Native(m_socket), reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        if (error != nullptr)
            *error = "cannot address " + host;
        return false;
    }
    return true;
}

bool DatagramSocket::Send(const void *data, size_t size)
{
    if (m_socket == -1)
        return false;
    const auto sent =
        send(Native(m_socket), static_cast<const char *>(data), static_cast<int>(size), 0);
    return sent >= 0 && static_cast<size_t>(sent) == size;
}

int DatagramSocket::Receive(void *buffer, size_t size, uint32_t milliseconds)
{
    if (m_socket == -1)
        return -1;
    const uint32_t deadline = TickCountMs() + milliseconds;
    for (;;) {
        const int ready = Backend::PollSocket(m_socket, true, Remaining(deadline));
        if (ready < 0)
            return -1;
        if (ready == 0)
            return 0;
        const auto got =
            recv(Native(m_socket), static_cast<char *>(buffer), static_cast<int>(size), 0);
        if (got > 0)
            return static_cast<int>(got);
        // A datagram larger than any answer asked for is no answer: wait on.
        if (got < 0 && !Backend::LastCallWouldBlock() && !Backend::LastCallDroppedLargeDatagram())
            return -1; // refused or unreachable: the system reported it for this peer
        if (Remaining(deadline) == 0)
            return 0;
    }
}

StreamSocket::~StreamSocket()
{
    if (m_socket != -1)
        Backend::CloseSocket(m_socket);
}

bool StreamSocket::Connect(const std::string &host, uint16_t port, uint32_t milliseconds,
                           std::string *error)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    m_socket = OpenFor(host, port, SOCK_STREAM, address, length, error);
    if (m_socket == -1)
        return false;
    const int rc = connect(Native(m_socket), reinterpret_cast<const sockaddr *>(&address), length);
    if (rc == 0)
        return true;
    if (!Backend::LastCallWouldBlock() || Backend::PollSocket(m_socket, false, milliseconds) <= 0 ||
        Backend::PendingSocketError(m_socket) != 0) {
        if (error != nullptr)
            *error = "cannot connect to " + host + ":" + std::to_string(port);
        return false;
    }
    return true;
}

bool StreamSocket::SendAll(const void *data, size_t size, uint32_t deadline)
{
    const char *next = static_cast<const char *>(data);
    while (size > 0 && m_socket != -1) {
        if (Backend::PollSocket(m_socket, false, Remaining(deadline)) <= 0)
            return false;
        const auto sent = send(Native(m_socket), next, static_cast<int>(size), 0);
        if (sent < 0 && Backend::LastCallWouldBlock())
            continue;
        if (sent <= 0)
            return false;
        next += sent;
        size -= static_cast<size_t>(sent);
    }
    return size == 0;
}

bool StreamSocket::ReceiveAll(void *buffer, size_t size, uint32_t deadline)
{
    char *next = static_cast<char *>(buffer);
    while (size > 0 && m_socket != -1) {
        if (Backend::PollSocket(m_socket, true, Remaining(deadline)) <= 0)
            return false;
        const auto got = recv(Native(m_socket), next, static_cast<int>(size), 0);
        if (got < 0 && Backend::LastCallWouldBlock())
            continue;
        if (got <= 0)
            return false; // closed before the whole message
        next += got;
        size -= static_cast<size_t>(got);
    }
    return size == 0;
}

bool RandomBytes(void *buffer, size_t size)
{
    return buffer != nullptr && Backend::SystemRandom(buffer, size);
}

} // namespace ZyPort
