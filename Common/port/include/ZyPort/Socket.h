// Client sockets to one server with time limits: a connected datagram socket
// and a stream connection. Addresses are numeric IPv4 or IPv6 texts or names
// the system resolver knows. Not copyable; one thread uses a socket at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZyPort {

class DatagramSocket {
public:
    DatagramSocket() = default;
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket &) = delete;
    DatagramSocket &operator=(const DatagramSocket &) = delete;

    // Opens a socket on an ephemeral port chosen by the system and connects it
    // to host:port, so only that peer's datagrams arrive. False with a reason.
    bool Connect(const std::string &host, uint16_t port, std::string *error);
    bool Send(const void *data, size_t size);
    // One datagram of at most size bytes, waiting up to milliseconds: its
    // length (> 0), 0 on time-out, -1 when the peer refused or cannot be reached.
    // Only the connected peer's datagrams arrive (its address and port); a
    // longer datagram is cut to size (POSIX) or dropped (Windows).
    int Receive(void *buffer, size_t size, uint32_t milliseconds);

private:
    intptr_t m_socket = -1;
};

class StreamSocket {
public:
    StreamSocket() = default;
    ~StreamSocket();
    StreamSocket(const StreamSocket &) = delete;
    StreamSocket &operator=(const StreamSocket &) = delete;

    // Connects within milliseconds. False with a reason.
    bool Connect(const std::string &host, uint16_t port, uint32_t milliseconds, std::string *error);
    // Sends every byte, or reads exactly size bytes, before the deadline of
    // TickCountMs(); false on time-out, error or a closed stream.
    bool SendAll(const void *data, size_t size, uint32_t deadline);
    bool ReceiveAll(void *buffer, size_t size, uint32_t deadline);

private:
    intptr_t m_socket = -1;
};

// Fills size bytes from the system's cryptographic random source; false when
// it gave none.
bool RandomBytes(void *buffer, size_t size);

} // namespace ZyPort
