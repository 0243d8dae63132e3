// Files that hold private data (debug logs with URLs and content dumps).
#pragma once

#include <cstdint>
#include <cstdio>

namespace ZyPort {

// Opens a file for appending. A new file is created readable and writable by its
// owner only, from the first moment (POSIX mode 0600; Windows a protected access
// list with one entry, full access for the process's user, none inherited from
// the folder), and an existing one is narrowed the same way; a path that is a
// link or no regular file (a FIFO is refused without waiting), or a file the
// caller does not own (POSIX) or cannot restrict to its owner, is refused.
// Null with *error (5) on failure.
std::FILE *OpenPrivateAppend(const char *path, uint32_t *error);

// Creates the folder (its parent must exist) readable, writable and searchable
// by its owner only, or accepts it when it exists as a folder (not a link) of
// the current user, narrowed to its owner when group or others could reach it
// (POSIX). Windows: true for a folder that exists or was created. False with
// *error (5) otherwise (another owner, no folder, a link): such a folder is
// never changed.
bool EnsurePrivateFolder(const char *path, uint32_t *error);

// The current user's number for names of private folders: POSIX the
// effective user id; Windows 0 (its temporary folder is the user's own).
uint32_t CurrentUserId();

} // namespace ZyPort
