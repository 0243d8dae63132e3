#include "ZyPort/Stdio.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "ErrnoMap.h"

namespace ZyPort {

ReadStatus ReadStdin(char *buffer, size_t size, size_t *got, uint32_t *error)
{
    *got = 0;
    const ssize_t n = read(STDIN_FILENO, buffer, size);
    if (n > 0) {
        *got = static_cast<size_t>(n);
        return ReadStatus::Data;
    }
    if (n == 0)
        return ReadStatus::End;
    if (errno == EINTR)
        return ReadStatus::Interrupted;
    if (error != nullptr)
        *error = Posix::ErrnoToError(errno);
    return ReadStatus::Failed;
}

bool StdinReady()
{
    pollfd entry{STDIN_FILENO, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
}

bool WriteStdout(const char *data, size_t size, uint32_t *error)
{
    while (size > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error != nullptr)
                *error = Posix::ErrnoToError(n < 0 ? errno : EIO);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

} // namespace ZyPort
