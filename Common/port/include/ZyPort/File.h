// Files that hold private data (debug logs with URLs and content dumps).
#pragma once

#include <cstdint>
#include <cstdio>

namespace ZyPort {

// Opens a file for appending. A new file is created readable and writable by its
// owner only, from the first moment (POSIX mode 0600; Windows: the folder's ACL);
// a path that is a link or no regular file (a FIFO is refused without waiting), or
// a file the caller does not own (POSIX) or cannot restrict to its owner, is
// refused. Null with *error (5) on failure.
std::FILE *OpenPrivateAppend(const char *path, uint32_t *error);

} // namespace ZyPort
