// Client sockets of the POSIX backend.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/Backend.h"

namespace ZyPort {

bool Backend::StartSockets() { return true; }

void Backend::CloseSocket(intptr_t socket) { close(static_cast<int>(socket)); }

bool Backend::SetNonBlocking(intptr_t socket)
{
    const int fd = static_cast<int>(socket);
    const int flags = fcntl(fd, F_GETFL, 0);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

int Backend::PollSocket(intptr_t socket, bool forRead, uint32_t milliseconds)
{
    pollfd entry{};
    entry.fd = static_cast<int>(socket);
    entry.events = forRead ? POLLIN : POLLOUT;
    for (;;) {
        const int rc = poll(&entry, 1, static_cast<int>(milliseconds));
        if (rc < 0 && errno == EINTR)
            continue;
        return rc;
    }
}

bool Backend::LastCallWouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINPROGRESS || errno == EINTR;
}

bool Backend::LastCallDroppedLargeDatagram() { return false; }

int Backend::PendingSocketError(intptr_t socket)
{
    int code = 0;
    socklen_t length = sizeof code;
    if (getsockopt(static_cast<int>(socket), SOL_SOCKET, SO_ERROR, &code, &length) != 0)
        return errno;
    return code;
}

bool Backend::SystemRandom(void *buffer, size_t size)
{
    auto *next = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t got = getrandom(next, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        next += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace ZyPort
