"""Lists named by the configuration, read safely.

A list may be hostile or half-written: only a regular file is opened (a FIFO
would block a read, a device such as /dev/zero never ends), it is opened
without blocking and checked again once open (the name may have changed in
between), and it is streamed line by line within a bound, never read whole.
"""

import os
import stat

MAX_LIST_BYTES = 1 << 30  # a public blacklist's largest category is far below
MAX_CONFIG_BYTES = 16 << 20
# iplist and userlist are held whole and become one line of the policy file.
MAX_SOURCE_LIST_BYTES = 64 << 20


class ListError(Exception):
    """Why a list cannot be read: a sentence without the file's name."""


def _kind(mode):
    if stat.S_ISDIR(mode):
        return "a folder"
    if stat.S_ISFIFO(mode):
        return "a FIFO"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    if stat.S_ISSOCK(mode):
        return "a socket"
    return "not a regular file"


def check(path, limit=MAX_LIST_BYTES):
    """Raises ListError unless path names a regular file within limit; does
    not open it."""
    try:
        info = os.stat(path)
    except (OSError, ValueError) as e:
        raise ListError("cannot be read (%s)" % (getattr(e, "strerror", None) or e))
    if not stat.S_ISREG(info.st_mode):
        raise ListError("%s, not a regular file; not read" % _kind(info.st_mode))
    if info.st_size > limit:
        raise ListError("larger than %d bytes (%d); not read" % (limit, info.st_size))
    return info


def lines(path, limit=MAX_LIST_BYTES):
    """The lines of a list without their line ends, decoded as UTF-8 (bytes
    that are not UTF-8 replaced), streamed. Raises ListError."""
    before = check(path, limit)
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY)
    except (OSError, ValueError) as e:
        raise ListError("cannot be read (%s)" % (getattr(e, "strerror", None) or e))
    with os.fdopen(fd, "rb") as f:
        info = os.fstat(f.fileno())
        if not stat.S_ISREG(info.st_mode) or (info.st_dev, info.st_ino) != (before.st_dev,
                                                                            before.st_ino):
            raise ListError("changed while it was opened; not read")
        total = 0
        try:
            for raw in f:
                total += len(raw)
                if total > limit:
                    raise ListError("grew beyond %d bytes while it was read" % limit)
                if raw.endswith(b"\n"):
                    raw = raw[:-2] if raw.endswith(b"\r\n") else raw[:-1]
                yield raw.decode("utf-8", errors="replace")
        except OSError as e:
            raise ListError("cannot be read (%s)" % e.strerror)


def read_text(path, limit=MAX_CONFIG_BYTES):
    return "\n".join(lines(path, limit))
