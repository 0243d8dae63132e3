// A file descriptor closed with its holder.
#pragma once

#include <unistd.h>

namespace ZyPort::Posix {

struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            close(fd);
    }
};

} // namespace ZyPort::Posix
