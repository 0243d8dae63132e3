// Whole small files: configuration texts and the copies kept of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZyPort {

// Reads a regular file whole. False with a readable reason ("is a directory",
// the system's text for a missing or unreadable file, "larger than N bytes",
// "changed while it was read" when its size or stamp moved during the read or
// fewer bytes came than its size).
bool ReadTextFile(const std::string &path, size_t limit, std::string &text, std::string &reason);

// Reads a file of the program's own state as ReadTextFile does, but a path
// that is a link is not followed, and a file that another user owns or that
// group or others may write is refused (POSIX; Windows refuses links).
bool ReadStateTextFile(const std::string &path, size_t limit, std::string &text,
                       std::string &reason);

// Reads a secret (a password) as ReadTextFile does, but refuses a file that
// group or others may read or write (POSIX; Windows builds refuse every one).
bool ReadSecretTextFile(const std::string &path, size_t limit, std::string &text,
                        std::string &reason);

// Makes the folder of the program's state (missing folders on the way as
// `mkdir -p` does, the last one owner-only), or accepts it when it exists as
// a folder, not a link, of the current user that neither group nor others may
// write (POSIX). False with a readable reason otherwise; an existing folder is
// never changed.
bool EnsureStateFolder(const std::string &path, std::string &reason);

// Whether the folder is one the program may write its files in: a folder,
// not a link, of the current user that neither group nor others may write
// (POSIX; Windows: a folder that is no link). It is never made or changed.
bool CheckOwnFolder(const std::string &path, std::string &reason);

// Replaces `path` by `text` in one step, readable by all and writable by its
// owner (POSIX mode 0644): the text goes to a new file of a random name
// beside it (`path` and a suffix), made exclusively and never through a
// link, which then is renamed over `path` (a link there is replaced, never
// followed).
bool WriteSharedTextFile(const std::string &path, const std::string &text, std::string &reason);

// Replaces `path` by `text` in one step (a temporary file beside it, then a
// rename), readable and writable by its owner only.
bool WritePrivateTextFile(const std::string &path, const std::string &text, std::string &reason);

// A stamp that changes when the file is rewritten (modification time and size);
// false when the file cannot be examined.
bool FileStamp(const std::string &path, uint64_t &stamp);

// Whether the path names an existing file of any kind.
bool PathExists(const std::string &path);

} // namespace ZyPort
